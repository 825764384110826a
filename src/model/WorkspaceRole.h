#pragma once

#include <array>
#include <string_view>
#include <utility>

#include "model/VariableVocabularies.h"

namespace pv {

// A member's role in a workspace; its raw value is the case name.
// rawValue(role) gives the text, fromRawValue<WorkspaceRole>(text) the role.
enum class WorkspaceRole { owner, viewer, editor, removed, none };

template <>
struct VocabularyTraits<WorkspaceRole> {
  static constexpr bool kHasAllCases = false;
  static constexpr auto kEntries = std::to_array<std::pair<WorkspaceRole, std::string_view>>({
      {WorkspaceRole::owner, "owner"},
      {WorkspaceRole::viewer, "viewer"},
      {WorkspaceRole::editor, "editor"},
      {WorkspaceRole::removed, "removed"},
      {WorkspaceRole::none, "none"},
  });
};

}  // namespace pv
