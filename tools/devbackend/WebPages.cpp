/*
 * Builds the development backend's HTML pages as strings. One is a sign-in bridge, whose single
 * link carries the sample user's credentials to the program's custom URL scheme. The other is a
 * workspaces page listing each workspace's notes with their abbreviations. Every page starts from
 * head, and every value from the data is HTML-escaped or percent-encoded before it enters the
 * markup.
 */
#include "devbackend/WebPages.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <map>

#include "model/text/HtmlEscape.h"

namespace pv::devbackend {
namespace {

// Percent-encoding keeps '&' or '=' inside a value from splitting the query, so "a&b" becomes
// "a%26b".
std::string encoded(const std::string& value) {
  return QUrl::toPercentEncoding(QString::fromStdString(value)).toStdString();
}

// Nothing on these pages is loaded or run: no script, no remote style.
std::string head(const char* title) {
  // The policy default-src 'none' blocks scripts, images and every remote load. Inline style is
  // the only thing allowed, which the style block below needs.
  return std::string("<!doctype html><html><head><meta charset=\"utf-8\">") +
         "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; " +
         "style-src 'unsafe-inline'\"><title>" + title +
         "</title><style>body{font-family:sans-serif;margin:2em}"
         "a.button{display:inline-block;padding:.6em 1.2em;background:#2a6df4;color:#fff;"
         "border-radius:6px;text-decoration:none}td,th{padding:.2em .8em;text-align:left}"
         "</style></head><body>";
}

}  // namespace

std::string signInCallbackURL(const SampleUser& user) {
  return "macpravik://auth?uid=" + encoded(user.uid) + "&email=" + encoded(user.email) +
         "&access_token=" + encoded(user.accessToken) +
         "&refresh_token=" + encoded(user.refreshToken) +
         "&workspace_id=" + encoded(user.workspaceID);
}

std::string bridgePage(const SampleUser& user) {
  return head("Sign in to Pravik") + "<h1>Pravik development sign-in</h1><p>" +
         htmlEscaped(user.email) + " is signed in on this backend.</p>" +
         "<p><a class=\"button\" id=\"open-app\" href=\"" + htmlEscaped(signInCallbackURL(user)) +
         "\">Open Pravik</a></p></body></html>";
}

std::string workspacesPage(const SampleData& data) {
  // Maps each note id to its abbreviation texts, keeping file order within each note.
  std::map<std::string, std::vector<std::string>> abbrsOfNote;
  for (const auto& abbr : data.api.abbrs) {
    abbrsOfNote[*jsonread::string(abbr, "note_id")].push_back(*jsonread::string(abbr, "text"));
  }
  std::string page = head("Workspaces") + "<h1>Workspaces</h1>";
  for (const auto& workspace : data.api.workspaces) {
    auto id = *jsonread::string(workspace, "id");
    // A workspace without a text "display_name" is headed by its id.
    auto name = jsonread::string(workspace, "display_name").value_or(id);
    page += "<h2>" + htmlEscaped(name) + "</h2><table><tr><th>note</th><th>abbreviation</th></tr>";
    auto notes = data.api.notes.find(id);
    // A workspace with no entry in api.notes gets a table with only its header row.
    if (notes != data.api.notes.end()) {
      for (const auto& note : notes->second) {
        std::string abbrs;
        // operator[] yields an empty list for a note without abbreviations, which leaves its cell
        // empty.
        for (const auto& text : abbrsOfNote[*jsonread::string(note, "id")]) {
          // Texts are joined with commas, for example "brb" and "omw" give "<code>brb</code>,
          // <code>omw</code>".
          abbrs +=
              (abbrs.empty() ? "" : ", ") + std::string("<code>") + htmlEscaped(text) + "</code>";
        }
        page += "<tr><td>" + htmlEscaped(*jsonread::string(note, "title")) + "</td><td>" + abbrs +
                "</td></tr>";
      }
    }
    page += "</table>";
  }
  return page + "</body></html>";
}

}  // namespace pv::devbackend
