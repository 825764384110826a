#include "app/AppDelegate.h"

namespace pv {

// The copy flow's subscriptions to the sign-in state, the note to copy and
// the variable form's results.
void AppDelegate::bindStreams() {}

// The hidden editor page that renders a note's content.
void AppDelegate::createHiddenEditor() {}

// Pastes the rendered texts once both are there.
void AppDelegate::pasteFinalContent() {}

}  // namespace pv
