/*
 * Chooses the texts of the summary view from the progress stage and the shown side.
 */
#include "ai/output_summary/summary_model.h"

#include <fmt/format.h>

namespace kivo::ai::output_summary {

std::string progress_text(const SummaryProgress& progress) {
  using Stage = SummaryProgress::Stage;
  switch (progress.stage) {
    case Stage::Scanning: return fmt::format("Scanned {} lines...", progress.lines_scanned);
    case Stage::FinishingUp:
      return fmt::format("Finishing up ({} of {} lines remaining)...", progress.lines_remaining, progress.total_lines);
    case Stage::Finished: return "Finished summary";
    // Leaves the switch so that the last return covers this stage and gives the function a result
    // on every path.
    case Stage::NoOutput: break;
  }
  return "No output yet...";
}

std::string_view toggle_label(bool showing_summary) { return showing_summary ? "View raw output" : "View summary"; }

}  // namespace kivo::ai::output_summary
