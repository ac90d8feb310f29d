/*
 * Builds the language page and keeps its rows in step with the stored settings. The constructor
 * creates the rows once, with no titles for those whose text depends on the interface language;
 * retext() writes these texts and refresh() puts in the values. Handlers don't touch the rows they
 * belong to: they write to the settings notifier, and the watch on settingsProvider leads back to
 * refresh(). Rows are found by key through row(), so a key used in retext() or refresh() must have
 * been added in the constructor. The two functions at the end hook the page and the pack installer
 * into the app's tables.
 */
#include "app/features/settings/language_screen.h"

#include "app/core/async/task_helpers.h"
#include "app/features/links/link_services.h"
#include "app/features/settings/language_packs_screen.h"
#include "app/features/settings/settings_destinations.h"
#include "app/features/settings/settings_screen.h"
#include "app/routes/settings.h"
#include "app/state/session/account_holders.h"
#include "app/state/settings_notifier.h"
#include "app/widgets/destinations.h"
#include "app/widgets/dialogs.h"
#include "app/widgets/feedback.h"
#include "app/widgets/icons.h"
#include "app/widgets/load_state_view.h"
#include "app/widgets/navigator.h"
#include "app/widgets/settings_group.h"
#include "app/widgets/settings_row.h"
#include "app/widgets/theme_style.h"
#include "app/widgets/ui_theme.h"
#include "app/widgets/view_watch.h"
#include "tdlib_ex/td_api.h"

#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace norvel {

namespace {

// Falls back to the code itself, so a stored code that the list lacks still gives the
// "translate_to" row a text instead of an empty one.
QString translationName(const QString& code) {
  for (const auto& [known, name] : SettingsScreen::translationLanguages()) {
    if (known == code) return name;
  }
  return code;
}

}  // namespace

// Built on the first call and kept until the program ends, so the reference may be held. Each code
// serves both as the locale to store and as the row's key; it must differ from the other row keys,
// because row() returns the first match.
const std::vector<AppLanguage>& appLanguages() {
  static const std::vector<AppLanguage> languages = {
      {QStringLiteral("uz"), QStringLiteral("O'zbek"), QStringLiteral("Uzbek")},
      {QStringLiteral("ru"), QStringLiteral("Русский"), QStringLiteral("Russian")},
      {QStringLiteral("en"), QStringLiteral("English"), QStringLiteral("English")}};
  return languages;
}

LanguageScreen::LanguageScreen(ProviderContainer& container, const QWidget* context)
    : SettingsPage(u"language", context), container_(container) {
  setObjectName(QStringLiteral("norvel.language"));
  // Puts the row in two places: `group`, which becomes a SettingsGroup, and rows_, where row()
  // looks it up by the same key that names the object.
  const auto add = [this](std::vector<QWidget*>& group, const QString& key, SettingsRow::Trailing trailing,
                          std::function<void()> onClick) {
    auto* shown = new SettingsRow(QString(), QString(), trailing);
    shown->setObjectName(key);
    shown->setHandler(std::move(onClick));
    group.push_back(shown);
    rows_.emplace_back(key, shown);
    return shown;
  };

  std::vector<QWidget*> translate;
  add(translate, QStringLiteral("show_translate_button"), SettingsRow::Trailing::Switch, [this] {
    // The new value is the opposite of what the switch shows; refresh() then sets the switch from
    // the stored setting.
    container_.notifier(settingsProvider).setShowTranslateButton(!row(QStringLiteral("show_translate_button"))->isOn());
  });
  // No setting stands behind it: whole chats are translated for premium users only, and not
  // by this program yet, so every use says so and the switch stays off.
  add(translate, QStringLiteral("translate_entire_chats"), SettingsRow::Trailing::Switch,
      [this] { showToast(this, stringsOf(this).t(u"premium_required")); });
  add(translate, QStringLiteral("translate_to"), SettingsRow::Trailing::None,
      [this] { spawn(chooseTranslation(), "translation language"); });
  row(QStringLiteral("translate_to"))->setTrailingTextStyle(SettingsRow::Tone::Primary, 180);
  translate_ = new SettingsGroup(QString(), std::move(translate));
  appendToPage(body(), translate_);
  auto* hint = new GroupHint(QString());
  // The label inside the hint is kept because its text is rewritten on a language change; retext()
  // allows for a null here.
  hint_ = hint->findChild<QLabel*>();
  appendToPage(body(), hint);

  std::vector<QWidget*> languages;
  for (const AppLanguage& language : appLanguages()) {
    // The code is captured by value, since `language` is a loop variable and the handler runs long
    // after the loop. Both names are set here and not in retext(), as they read the same in every
    // interface language.
    SettingsRow* shown = add(languages, language.code, SettingsRow::Trailing::Radio,
                             [this, code = language.code] { container_.notifier(settingsProvider).setLocale(code); });
    shown->setTitle(language.nativeName);
    shown->setSubtitle(language.englishName);
  }
  language_ = new SettingsGroup(QString(), std::move(languages));
  appendToPage(body(), language_);

  std::vector<QWidget*> packs;
  add(packs, QStringLiteral("telegram_languages"), SettingsRow::Trailing::Chevron, [this] {
    Navigator* navigator = Navigator::of(this);
    if (navigator == nullptr) return;
    // The navigator and the page are passed as arguments, not captured: a coroutine keeps its
    // parameters in its own frame, while captures would die with this temporary lambda at the
    // first suspension.
    spawn(
        [](Navigator* n, QWidget* page) -> QCoro::Task<void> {
          auto pushing = n->push<bool>(page);
          co_await pushing;
        }(navigator, new TelegramLanguagesScreen(container_, this)),
        "telegram languages");
  });
  appendToPage(body(), new SettingsGroup(QString(), std::move(packs)));

  // The page's own texts follow the interface language at once, like every other view.
  followTexts(this, [this] {
    retext();
    refresh();
  });
  new ViewWatch(this, container_, [this](ViewWatch& w) {
    // The value is not used here, as refresh() reads the settings itself; the call is what ties
    // this callback to settings changes.
    w.watch(settingsProvider);
    try {
      // Reading the user can throw. The page then works without one: me_ is null and
      // entireChatsLocked() answers true. Keep this inside its own try, so that refresh() below
      // still runs.
      me_ = w.watch(meProvider);
    } catch (const std::exception&) {
      me_ = nullptr;
    }
    refresh();
  });
}

// Returns null for an unknown key, while retext() and refresh() use the result unchecked; renaming
// a key means changing it in the constructor and there too.
SettingsRow* LanguageScreen::row(const QString& key) const {
  for (const auto& [name, shown] : rows_) {
    if (name == key) return shown;
  }
  return nullptr;
}

// An unknown user counts as one without premium, so the lock shows until a premium user is known.
bool LanguageScreen::entireChatsLocked() const { return !(me_ && me_->isPremium); }

void LanguageScreen::retext() {
  const Strings strings = stringsOf(this);
  setTitle(u"language");
  translate_->setTitle(strings, u"translate_messages");
  language_->setTitle(strings, u"language");
  if (hint_ != nullptr) hint_->setText(strings.t(u"translate_hint"));
  // One string is both the row's key and the key of its title text, so a row listed here needs a
  // text of the same name.
  for (const QString& key : {QStringLiteral("show_translate_button"), QStringLiteral("translate_entire_chats"),
                             QStringLiteral("translate_to"), QStringLiteral("telegram_languages")}) {
    row(key)->setTitle(strings, key);
  }
  row(QStringLiteral("telegram_languages"))->setSubtitle(strings, u"telegram_languages_short");
}

void LanguageScreen::refresh() {
  const AppSettings settings = container_.read(settingsProvider);
  row(QStringLiteral("show_translate_button"))->setOn(settings.showTranslateButton);
  SettingsRow* entire = row(QStringLiteral("translate_entire_chats"));
  entire->setOn(false);
  entire->setTitleMark(entireChatsLocked() ? std::optional<Icon>(Icon::Lock) : std::nullopt, themeOf(this).hint);
  row(QStringLiteral("translate_to"))->setTrailingText(translationName(settings.translateTo), 15);
  // Works as a radio group: with localeCode "ru" the Russian row goes on and "uz" and "en" go off.
  // A code outside appLanguages() leaves all of them off.
  for (const AppLanguage& language : appLanguages()) row(language.code)->setOn(language.code == settings.localeCode);
}

QCoro::Task<void> LanguageScreen::chooseTranslation() {
  QPointer<QWidget> self(this);
  // Taken before the wait, because container_ is a member and can't be read once the page is gone.
  // The reference itself points outside the page.
  ProviderContainer& container = container_;
  const Strings strings = stringsOf(this);
  auto picking = pickOption<QString>(this, strings.t(u"translate_to"), SettingsScreen::translationLanguages(),
                                     container.read(settingsProvider).translateTo);
  const std::optional<QString> code = co_await picking;
  // No choice leaves the setting as it was, and so does a page that is no longer shown when the
  // answer comes.
  if (!code || !isStillShown(self)) co_return;
  container.notifier(settingsProvider).setTranslateTo(*code);
}

void addLanguageDestinations(DestinationTable& table) {
  table.add<routes::settings::Language>(screenPage<LanguageScreen>());
}

// The name on the right is the free coroutine declared in language_packs_screen.h, not the member
// being assigned.
void addLanguageLinkServices(LinkServices& services) { services.installLanguagePack = installLanguagePack; }

}  // namespace norvel
