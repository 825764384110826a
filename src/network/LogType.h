#pragma once

#include <array>

#include "model/text/Vocabulary.h"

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

PV_VOCABULARY(
    Network::LogType, false, {Network::LogType::app_start, "app_start"},
    {Network::LogType::add_category, "add_category"},
    {Network::LogType::edit_category, "edit_category"},
    {Network::LogType::delete_category, "delete_category"},
    {Network::LogType::edit_category_order, "edit_category_order"},
    {Network::LogType::add_note, "add_note"}, {Network::LogType::edit_note, "edit_note"},
    {Network::LogType::share_note, "share_note"}, {Network::LogType::search_note, "search_note"},
    {Network::LogType::delete_note, "delete_note"}, {Network::LogType::select_note, "select_note"},
    {Network::LogType::copy_note, "copy_note"},
    {Network::LogType::set_favorite_note, "set_favorite_note"},
    {Network::LogType::set_lock_note, "set_lock_note"},
    {Network::LogType::restore_note, "restore_note"},
    {Network::LogType::set_sort_note_option, "set_sort_note_option"},
    {Network::LogType::add_template, "add_template"},
    {Network::LogType::select_shortcut, "select_shortcut"},
    {Network::LogType::use_shortcut, "use_shortcut"},
    {Network::LogType::use_search_history, "use_search_history"},
    {Network::LogType::remove_search_history, "remove_search_history"},
    {Network::LogType::remove_all_search_history, "remove_all_search_history"},
    {Network::LogType::show_screen, "show_screen"},
    {Network::LogType::purchase_premium, "purchase_premium"},
    {Network::LogType::copy_count, "copy_count"}, {Network::LogType::tap_setting, "tap_setting"},
    {Network::LogType::create_send, "create_send"}, {Network::LogType::edit_send, "edit_send"},
    {Network::LogType::send_note, "send_note"}, {Network::LogType::delete_send, "delete_send"});

}  // namespace pv
