/*
 * Finds an abbreviation in two stages. An SQL query narrows the rows to those whose folded,
 * decomposed text equals that of the typed text. An in-memory comparison then picks the first
 * candidate whose lower-cased decomposed text equals the key, either directly or in canonical
 * form.
 */
#include "expansion/AbbreviationMatching.h"

#include "expansion/Characters.h"
#include "model/store/Database.h"
#include "model/text/CaseFold.h"
#include "model/text/Hangul.h"

namespace pv {

std::vector<AbbrV3> wholeAbbreviationCandidates(const std::string& userID,
                                                const std::string& typedText) {
  static const std::string sql =
      AbbrV3::selectSql() + " WHERE userID = ? AND text != '' AND foldedDecomposedText = ?";
  std::vector<AbbrV3> result;
  try {
    // The prepared statement is cached and reset after reading, so the next call can bind it
    // again. A database exception leaves an empty list, which callers read as no match.
    auto& query = sharedRealm().cached(sql);
    query.bind(1, userID);
    query.bind(2, foldCase(decomposeHangul(typedText)));
    while (query.executeStep()) result.push_back(AbbrV3::fromRow(query));
    query.reset();
  } catch (const std::exception&) {
  }
  return result;
}

std::optional<AbbrV3> findExactAbbreviation(const std::vector<AbbrV3>& candidates,
                                            const std::string& key) {
  // The key's canonical form is computed once, outside the loop.
  std::string canonicalKey = canonicalForm(key);
  for (const auto& candidate : candidates) {
    std::string text = lowercased(candidate.decomposedText);
    // A candidate matches on plain equality first, or else when the two canonical forms are equal.
    if (text == key || canonicalForm(text) == canonicalKey) return candidate;
  }
  return std::nullopt;
}

}  // namespace pv
