#pragma once

#include "app/widgets/destinations.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QVBoxLayout;

namespace norvel {

class AppBar;
class ProviderContainer;
class Strings;
class TelegramAccount;

// Adds both forms to the program's destinations.
void addNewChatDestinations(DestinationTable& table);

// A page with an app bar and a row for each form, which pushes that form: the forms reached
// from one page where no contacts list offers them.
QWidget* makeNewChatFormsPage(ProviderContainer& container, const QWidget* from);

// What a form has done towards its chat so far. Kept apart from the page, so that a request
// that finishes after the page closed still has somewhere to write.
struct NewChatProgress {
  std::optional<std::int64_t> chatId;  // the chat exists
  std::int64_t supergroupId = 0;       // channels
  std::optional<QString> photoSet;     // the path whose picture the chat has
  std::optional<QString> linkSet;      // the public link the channel has
};

// The common part of both forms: the app bar, the photo chooser with the name field beside it,
// the floating tick button and the creation that resumes where it failed. Once the chat
// exists its name (and a group's members) are fixed: a retry only finishes the steps left,
// and never creates a second chat. On success the page's navigator goes back to its first page
// and the new chat opens. A page closed while a request runs is not touched afterwards.
// Created by the destinations as a page; UI thread.
class NewChatForm : public QWidget {
 public:
  ~NewChatForm() override;

  // The form's submit: does nothing while a submission runs (its checks included), or when
  // the name is blank.
  QCoro::Task<void> create();

  bool isBusy() const { return busy_; }
  QString photoPath() const { return photoPath_.value_or(QString()); }
  const NewChatProgress& progress() const { return *progress_; }
  QLineEdit* nameField() const { return name_; }
  QAbstractButton* submitButton() const;

 protected:
  // `context` gives the texts and the theme (the page has no parent until it is pushed).
  NewChatForm(ProviderContainer& container, const QString& titleKey, const QString& nameKey, const QWidget* context);

  // The requests of one submission from where the last one stopped; yields the chat id.
  virtual QCoro::Task<std::int64_t> steps(std::shared_ptr<TelegramAccount> account,
                                          std::shared_ptr<NewChatProgress> progress, QString name,
                                          std::optional<QString> photo) = 0;
  // Checks before anything is sent (the channel's public link); false ends the submission.
  virtual QCoro::Task<bool> checks(std::shared_ptr<TelegramAccount> account);
  // Fixes what may not change once the chat exists.
  virtual void chatCreated();

  QVBoxLayout* column() const { return column_; }
  // The form's fields under the name, with the page's side margins.
  QVBoxLayout* fields() const { return fields_; }
  ProviderContainer& container() const { return container_; }
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void setBusy(bool busy);
  void retranslate(const Strings& strings);
  QCoro::Task<void> pickPhoto();
  void finish(std::int64_t chatId);

  ProviderContainer& container_;
  QString titleKey_;
  QString nameKey_;
  AppBar* bar_ = nullptr;
  QLabel* nameCaption_ = nullptr;
  std::shared_ptr<NewChatProgress> progress_ = std::make_shared<NewChatProgress>();
  QVBoxLayout* column_ = nullptr;
  QVBoxLayout* fields_ = nullptr;
  QLineEdit* name_ = nullptr;
  QWidget* picker_ = nullptr;
  QWidget* fab_ = nullptr;
  std::optional<QString> photoPath_;
  bool running_ = false;  // a submission runs, its checks included
  bool busy_ = false;     // the requests run: the button shows its spinner
  bool focused_ = false;
};

// A basic group of the chosen users: the name and an optional photo, the members listed.
class NewGroupScreen final : public NewChatForm {
 public:
  NewGroupScreen(ProviderContainer& container, std::vector<std::int64_t> userIds, const QWidget* context);
  const std::vector<std::int64_t>& userIds() const { return userIds_; }

 protected:
  QCoro::Task<std::int64_t> steps(std::shared_ptr<TelegramAccount> account, std::shared_ptr<NewChatProgress> progress,
                                  QString name, std::optional<QString> photo) override;

 private:
  std::vector<std::int64_t> userIds_;
};

// A channel: name, description, an optional photo and an optional public link, whose name is
// checked before the channel is created.
class NewChannelScreen final : public NewChatForm {
 public:
  NewChannelScreen(ProviderContainer& container, const QWidget* context);
  QPlainTextEdit* descriptionField() const { return description_; }
  QLineEdit* linkField() const { return link_; }
  QLabel* linkPrefix() const { return prefix_; }

 protected:
  QCoro::Task<std::int64_t> steps(std::shared_ptr<TelegramAccount> account, std::shared_ptr<NewChatProgress> progress,
                                  QString name, std::optional<QString> photo) override;
  QCoro::Task<bool> checks(std::shared_ptr<TelegramAccount> account) override;
  void chatCreated() override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void fitDescription();
  void placePrefix();

  QPlainTextEdit* description_ = nullptr;
  QLineEdit* link_ = nullptr;
  QLabel* prefix_ = nullptr;
};

}  // namespace norvel
