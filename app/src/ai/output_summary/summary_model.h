// How far the AI summary of one command's output has come, as the summary view shows it. The
// model emits `SummaryChanged` whenever the progress or the shown side changes.
#pragma once

#include <cstddef>
#include <string>

#include "core/app_context.h"

namespace kivo::ai::output_summary {

struct SummaryProgress {
  enum class Stage { NoOutput, Scanning, FinishingUp, Finished };
  Stage stage = Stage::NoOutput;
  std::size_t lines_scanned = 0;
  std::size_t lines_remaining = 0;
  std::size_t total_lines = 0;
};

struct SummaryChanged {};

class OutputSummaryModel {
 public:
  const SummaryProgress& progress() const { return progress_; }
  bool showing_summary() const { return showing_summary_; }

  void set_progress(SummaryProgress progress, kivoui::core::ModelContext<OutputSummaryModel>& cx) {
    progress_ = progress;
    cx.emit(SummaryChanged{});
  }
  void toggle_shown(kivoui::core::ModelContext<OutputSummaryModel>& cx) {
    showing_summary_ = !showing_summary_;
    cx.emit(SummaryChanged{});
  }

 private:
  SummaryProgress progress_;
  bool showing_summary_ = false;
};

// "Scanned 12 lines...", "Finishing up (3 of 40 lines remaining)...", "Finished summary",
// "No output yet...".
std::string progress_text(const SummaryProgress& progress);
// "View raw output" while the summary is shown, else "View summary".
std::string_view toggle_label(bool showing_summary);

}  // namespace kivo::ai::output_summary
