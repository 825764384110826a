#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "model/document/JsonReader.h"
#include "model/text/Vocabulary.h"

namespace pv {
namespace Network {

// One attribute of a usage event; each writes one entry of the event
// dictionary (a `json` attribute writes each of its own).
class LogAttribute {
 public:
  enum class Location {
    noteList,
    widget,
    inApp,
    search,
    copyConfirm,
    deleteNote,
    popup,
    landing,
    onboarding
  };
  enum class TapSettingType {
    tab_premium_banner,
    edit_category,
    edit_shortcut,
    recently_deleted,
    referral,
    setup_widget,
    setup_keyboard,
    see_premium_benefits,
    review,
    send_feedback,
    share_app,
    restore_premium,
    try_website,
    list_template,
    appearance,
    clipboard_history,
    change_sort_option_category
  };
  enum class SubscriptionType { none, weekly, oldPremium, monthly, yearly, discountYearly };
  enum class ActionType { copy, share };

  enum class Case {
    uid,
    subscription,
    finalText,
    finalVariableText,
    variableTexts,
    containFiles,
    count,
    id,
    fromId,
    toId,
    location,
    title,
    content,
    note,
    noteID,
    expirationOption,
    password,
    userID,
    linkURL,
    message,
    actionType,
    noteIds,
    shortcutUrl,
    categoryId,
    categoryName,
    categoryNames,
    shortcutNames,
    name,
    workspaceID,
    isLocked,
    fromName,
    toName,
    isFavorite,
    tapSettingType,
    isPremium,
    isFreeTrial,
    withinFreeTrial,
    discountPremium,
    sortOption,
    json,
  };

  using Texts = std::vector<std::string>;
  using TextMap = std::map<std::string, std::string>;
  using Value = std::variant<std::string, bool, int64_t, Texts, TextMap, Location, TapSettingType,
                             SubscriptionType, ActionType>;

  static LogAttribute uid(std::string v) { return {Case::uid, std::move(v)}; }
  static LogAttribute subscription(SubscriptionType v) { return {Case::subscription, v}; }
  static LogAttribute finalText(std::string v) { return {Case::finalText, std::move(v)}; }
  static LogAttribute finalVariableText(TextMap v) {
    return {Case::finalVariableText, std::move(v)};
  }
  static LogAttribute variableTexts(Texts v) { return {Case::variableTexts, std::move(v)}; }
  static LogAttribute containFiles(bool v) { return {Case::containFiles, v}; }
  static LogAttribute count(int64_t v) { return {Case::count, v}; }
  static LogAttribute id(std::string v) { return {Case::id, std::move(v)}; }
  static LogAttribute fromId(std::string v) { return {Case::fromId, std::move(v)}; }
  static LogAttribute toId(std::string v) { return {Case::toId, std::move(v)}; }
  static LogAttribute location(Location v) { return {Case::location, v}; }
  static LogAttribute title(std::string v) { return {Case::title, std::move(v)}; }
  static LogAttribute content(std::string v) { return {Case::content, std::move(v)}; }
  static LogAttribute note(std::string v) { return {Case::note, std::move(v)}; }
  static LogAttribute noteID(std::string v) { return {Case::noteID, std::move(v)}; }
  static LogAttribute expirationOption(std::string v) {
    return {Case::expirationOption, std::move(v)};
  }
  static LogAttribute password(std::string v) { return {Case::password, std::move(v)}; }
  static LogAttribute userID(std::string v) { return {Case::userID, std::move(v)}; }
  static LogAttribute linkURL(std::string v) { return {Case::linkURL, std::move(v)}; }
  static LogAttribute message(std::string v) { return {Case::message, std::move(v)}; }
  static LogAttribute actionType(ActionType v) { return {Case::actionType, v}; }
  static LogAttribute noteIds(Texts v) { return {Case::noteIds, std::move(v)}; }
  static LogAttribute shortcutUrl(std::string v) { return {Case::shortcutUrl, std::move(v)}; }
  static LogAttribute categoryId(std::string v) { return {Case::categoryId, std::move(v)}; }
  static LogAttribute categoryName(std::string v) { return {Case::categoryName, std::move(v)}; }
  static LogAttribute categoryNames(Texts v) { return {Case::categoryNames, std::move(v)}; }
  static LogAttribute shortcutNames(Texts v) { return {Case::shortcutNames, std::move(v)}; }
  static LogAttribute name(std::string v) { return {Case::name, std::move(v)}; }
  static LogAttribute workspaceID(std::string v) { return {Case::workspaceID, std::move(v)}; }
  static LogAttribute isLocked(bool v) { return {Case::isLocked, v}; }
  static LogAttribute fromName(std::string v) { return {Case::fromName, std::move(v)}; }
  static LogAttribute toName(std::string v) { return {Case::toName, std::move(v)}; }
  static LogAttribute isFavorite(bool v) { return {Case::isFavorite, v}; }
  static LogAttribute tapSettingType(TapSettingType v) { return {Case::tapSettingType, v}; }
  static LogAttribute isPremium(bool v) { return {Case::isPremium, v}; }
  static LogAttribute isFreeTrial(bool v) { return {Case::isFreeTrial, v}; }
  static LogAttribute withinFreeTrial(bool v) { return {Case::withinFreeTrial, v}; }
  static LogAttribute discountPremium(bool v) { return {Case::discountPremium, v}; }
  static LogAttribute sortOption(std::string v) { return {Case::sortOption, std::move(v)}; }
  static LogAttribute json(TextMap v) { return {Case::json, std::move(v)}; }

  Case kind() const { return case_; }
  const Value& value() const { return value_; }

  // The dictionary key the attribute writes; "" for `json`, which writes its own.
  static const char* key(Case kind);

  // Writes the attribute's entry (or, for `json`, its entries) into the
  // event, replacing what is there under the same key.
  void writeInto(Json& event) const;

 private:
  LogAttribute(Case kind, Value value) : case_(kind), value_(std::move(value)) {}

  Case case_;
  Value value_;
};

}  // namespace Network

PV_VOCABULARY(Network::LogAttribute::Location, false,
              {Network::LogAttribute::Location::noteList, "note_list"},
              {Network::LogAttribute::Location::widget, "widget"},
              {Network::LogAttribute::Location::inApp, "inApp"},
              {Network::LogAttribute::Location::search, "search"},
              {Network::LogAttribute::Location::copyConfirm, "copyConfirm"},
              {Network::LogAttribute::Location::deleteNote, "deleteNote"},
              {Network::LogAttribute::Location::popup, "popup"},
              {Network::LogAttribute::Location::landing, "landing"},
              {Network::LogAttribute::Location::onboarding, "onboarding"});

PV_VOCABULARY(Network::LogAttribute::TapSettingType, false,
              {Network::LogAttribute::TapSettingType::tab_premium_banner, "tab_premium_banner"},
              {Network::LogAttribute::TapSettingType::edit_category, "edit_category"},
              {Network::LogAttribute::TapSettingType::edit_shortcut, "edit_shortcut"},
              {Network::LogAttribute::TapSettingType::recently_deleted, "recently_deleted"},
              {Network::LogAttribute::TapSettingType::referral, "referral"},
              {Network::LogAttribute::TapSettingType::setup_widget, "setup_widget"},
              {Network::LogAttribute::TapSettingType::setup_keyboard, "setup_keyboard"},
              {Network::LogAttribute::TapSettingType::see_premium_benefits, "see_premium_benefits"},
              {Network::LogAttribute::TapSettingType::review, "review"},
              {Network::LogAttribute::TapSettingType::send_feedback, "send_feedback"},
              {Network::LogAttribute::TapSettingType::share_app, "share_app"},
              {Network::LogAttribute::TapSettingType::restore_premium, "restore_premium"},
              {Network::LogAttribute::TapSettingType::try_website, "try_website"},
              {Network::LogAttribute::TapSettingType::list_template, "list_template"},
              {Network::LogAttribute::TapSettingType::appearance, "appearance"},
              {Network::LogAttribute::TapSettingType::clipboard_history, "clipboard_history"},
              {Network::LogAttribute::TapSettingType::change_sort_option_category,
               "change_sort_option_category"});

PV_VOCABULARY(Network::LogAttribute::SubscriptionType, false,
              {Network::LogAttribute::SubscriptionType::none, "none"},
              {Network::LogAttribute::SubscriptionType::weekly, "weekly"},
              {Network::LogAttribute::SubscriptionType::oldPremium, "oldPremium"},
              {Network::LogAttribute::SubscriptionType::monthly, "monthly"},
              {Network::LogAttribute::SubscriptionType::yearly, "yearly"},
              {Network::LogAttribute::SubscriptionType::discountYearly, "discountYearly"});

PV_VOCABULARY(Network::LogAttribute::ActionType, false,
              {Network::LogAttribute::ActionType::copy, "copy"},
              {Network::LogAttribute::ActionType::share, "share"});

}  // namespace pv
