#pragma once

#include "model/text/Vocabulary.h"

namespace pv {

// A member's role in a workspace; its raw value is the case name.
// rawValue(role) gives the text, fromRawValue<WorkspaceRole>(text) the role.
enum class WorkspaceRole { owner, viewer, editor, removed, none };

PV_VOCABULARY(WorkspaceRole, false, {WorkspaceRole::owner, "owner"},
              {WorkspaceRole::viewer, "viewer"}, {WorkspaceRole::editor, "editor"},
              {WorkspaceRole::removed, "removed"}, {WorkspaceRole::none, "none"});

}  // namespace pv
