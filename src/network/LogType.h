#pragma once

#include <array>

#include "network/RawValues.h"

namespace pv {
namespace Network {

// The kinds of usage event; each one's raw value is its case name.
enum class LogType {
  app_start,
  add_category,
  edit_category,
  delete_category,
  edit_category_order,
  add_note,
  edit_note,
  share_note,
  search_note,
  delete_note,
  select_note,
  copy_note,
  set_favorite_note,
  set_lock_note,
  restore_note,
  set_sort_note_option,
  add_template,
  select_shortcut,
  use_shortcut,
  use_search_history,
  remove_search_history,
  remove_all_search_history,
  show_screen,
  purchase_premium,
  copy_count,
  tap_setting,
  create_send,
  edit_send,
  send_note,
  delete_send,
};

}  // namespace Network

template <>
struct RawValues<Network::LogType> {
  static constexpr std::array<const char*, 30> names = {
      "app_start",
      "add_category",
      "edit_category",
      "delete_category",
      "edit_category_order",
      "add_note",
      "edit_note",
      "share_note",
      "search_note",
      "delete_note",
      "select_note",
      "copy_note",
      "set_favorite_note",
      "set_lock_note",
      "restore_note",
      "set_sort_note_option",
      "add_template",
      "select_shortcut",
      "use_shortcut",
      "use_search_history",
      "remove_search_history",
      "remove_all_search_history",
      "show_screen",
      "purchase_premium",
      "copy_count",
      "tap_setting",
      "create_send",
      "edit_send",
      "send_note",
      "delete_send",
  };
};

}  // namespace pv
