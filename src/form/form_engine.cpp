#include "form/form_engine.h"

namespace tastenmeister {

// Placeholder until the form engine lands: draws nothing, ends at once.
void drawForm(Platform&, FormTable&) {}

FormResult runForm(Platform& platform, FormTable&) {
  while (platform.readKey() != 27) {
  }
  return FormResult::kExit;
}

}  // namespace tastenmeister
