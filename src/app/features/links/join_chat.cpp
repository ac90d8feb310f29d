#include "app/features/links/join_chat.h"

#include "app/core/tdlib/td_client.h"
#include "app/features/links/link_services.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/label.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace norvel {

JoinPreviewSheet::JoinPreviewSheet(const QWidget* context, const td_api::ChatInviteLinkInfo& info) {
  setObjectName(QStringLiteral("joinPreviewSheet"));
  const Theme& theme = themeOf(context);
  const Strings strings = stringsOf(context);
  const bool channel = info.type != nullptr && info.type->getId() == td_api::InviteLinkChatTypeChannel::ID;
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(24, 4, 24, 24);
  column->setSpacing(6);
  auto centred = [&](const QString& text, const QString& name, const TextStyle& style, Ink ink) {
    auto* label = new Label(text, this);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignHCenter);
    label->setTextFormat(Qt::PlainText);
    label->setFont(theme.font(style));
    setInk(label, ink);
    column->addWidget(label);
    return label;
  };
  centred(QString::fromStdString(info.title), QStringLiteral("title"), theme.typography.titleLarge, Ink::Title);
  centred(strings.count(channel ? u"subscribers" : u"members", info.memberCount), QStringLiteral("count"),
          theme.typography.bodyMedium, Ink::Secondary);
  if (!info.description.empty()) {
    centred(QString::fromStdString(info.description), QStringLiteral("description"), theme.typography.bodyMedium,
            Ink::Text);
  }
  if (info.createsJoinRequest) {
    centred(strings.t(u"join_request_hint"), QStringLiteral("hint"), theme.typography.bodySmall, Ink::Hint);
  }
  column->addSpacing(12);
  const QString label = info.createsJoinRequest ? strings.t(u"join_request_send")
                        : channel               ? strings.t(u"subscribe")
                                                : strings.t(u"join_group");
  auto* join = new QPushButton(label, this);
  join->setObjectName(QStringLiteral("join"));
  join->setCursor(Qt::PointingHandCursor);
  join->setMinimumHeight(theme.filledButton.minimumSize.height());
  join->setFont(theme.font(theme.filledButton.label));
  join->setDefault(true);
  QObject::connect(join, &QPushButton::clicked, this, [this] { Navigator::close(this, true); });
  column->addWidget(join);
}

QCoro::Task<std::optional<std::int64_t>> joinChatChecked(QWidget* context, std::shared_ptr<TelegramAccount> account,
                                                         JoinRequest request) {
  QPointer<QWidget> view(context);
  std::shared_ptr<const td_api::ChatJoinResult> result;
  std::exception_ptr failure;
  try {
    auto joining = request();
    result = co_await joining;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    const std::optional<TdFailure> td = asTdFailure(failure);
    if (!td) std::rethrow_exception(failure);
    if (!isStillShown(view)) co_return std::nullopt;
    if (td->message == u"INVITE_REQUEST_SENT") {
      showToast(view, stringsOf(view).t(u"join_request_sent"));
    } else if (td->message == u"CHANNELS_TOO_MUCH") {
      const LinkServices services = linkServicesOf(view);
      auto showing = services.showInactiveChats(view, account);
      co_await showing;
    } else {
      showError(view, failure);
    }
    co_return std::nullopt;
  }
  if (result == nullptr || !isStillShown(view)) co_return std::nullopt;
  switch (result->getId()) {
    case td_api::ChatJoinResultSuccess::ID:
      co_return static_cast<const td_api::ChatJoinResultSuccess&>(*result).chatId;
    case td_api::ChatJoinResultRequestSent::ID:
      showToast(view, stringsOf(view).t(u"join_request_sent"));
      break;
    case td_api::ChatJoinResultDeclined::ID:
      showToast(view, stringsOf(view).t(u"join_declined"));
      break;
    case td_api::ChatJoinResultGuardBotApprovalRequired::ID: {
      const auto& approval = static_cast<const td_api::ChatJoinResultGuardBotApprovalRequired&>(*result);
      const LinkServices services = linkServicesOf(view);
      auto opening = services.openGuardBotWebApp(view, account, approval.botUserId, approval.queryId);
      co_await opening;
      break;
    }
    default:
      break;
  }
  co_return std::nullopt;
}

}  // namespace norvel
