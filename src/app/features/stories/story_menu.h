#pragma once

#include "app/features/stories/story_types.h"
#include "app/widgets/icons.h"
#include "tdlib_ex/td_api_fwd.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class QWidget;

namespace norvel {

class TelegramAccount;

// One entry of a story sheet: the value the sheet answers, the text (of `key`, else `text` as it
// is) and the leading icon.
struct StorySheetEntry {
  QString value;
  QString key;
  std::optional<Icon> icon;
  bool destructive = false;
  bool alert = false;  // the icon in the error colour, the text as usual
  QString text;
};
// A bottom sheet of entries, one row each named `name` + ":" + value; the chosen entry's value,
// or nothing when dismissed. An empty list opens an empty sheet.
QCoro::Task<std::optional<QString>> pickStorySheetEntry(QWidget* context, QString name,
                                                        std::vector<StorySheetEntry> entries);

// The values of the story menu's entries that `story` offers, in their order: "viewers",
// "stats", "caption", "cover", "privacy", "profile", "stealth", "hide", "report", "delete".
std::vector<QString> storyMenuValues(const td_api::Story& story, std::int64_t myId);

// The story menu: a sheet of what the account may do with the story, then the chosen action.
// True only when the story was deleted (after the confirmation and a successful DeleteStory);
// false for every other outcome, once the action has finished. Success toasts follow success.
QCoro::Task<bool> showStoryMenu(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story);

// The caption prompt: a confirmed text that equals the current plain text sends nothing (the
// caption keeps its formatting); any other text is sent as plain text (empty clears it).
QCoro::Task<void> editStoryCaption(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story);

// The report dialogue with TDLib, at most six turns: option choices, a text where asked (a
// required one cannot be confirmed empty), then "report_sent"; turns that run out show the
// generic error instead of ending silently.
QCoro::Task<void> reportStory(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story);
inline constexpr int kReportTurns = 6;

// The viewers sheet: one page of 100, under a heading counting them all.
QCoro::Task<void> showStoryViewers(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story);
inline constexpr int kViewersPage = 100;

// The emoji the picker offers: top, recent, then popular reactions, each once at its first
// place; premium ones only for a premium user; custom emoji and paid reactions left out.
std::vector<std::string> offeredStoryReactions(const td_api::AvailableReactions& reactions, bool premium);
// The reaction picker: the chosen emoji, or nothing.
QCoro::Task<std::optional<std::string>> pickStoryReaction(QWidget* context, std::shared_ptr<TelegramAccount> account);

// The cover moment typed for a video `length` seconds long: a comma read as a point, clamped to
// 0..length; nothing for an empty text, no finite number, or a number below 0.
std::optional<double> coverSecondsFrom(const QString& typed, double length);
QCoro::Task<void> editStoryCover(QWidget* context, std::shared_ptr<TelegramAccount> account, StoryPtr story);

}  // namespace norvel
