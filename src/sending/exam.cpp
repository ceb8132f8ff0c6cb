/*
 * Starting the exam returns at once, with the context unchanged.
 */
#include "sending/exam.h"

namespace tastenmeister {

void runExam(ModeContext&, std::string_view) {}

}  // namespace tastenmeister
