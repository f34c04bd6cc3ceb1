/*
 * Redraws one line in place, remembering the last table and percentage so that updates which would
 * look the same are skipped.
 */
#include "progress_bar.h"

#include "terminal_text.h"

namespace ovextool {

void ProgressBar::Update(const std::string& table, long long done, long long total) {
    if (total < kLargeTable || done < 0 || done > total) return;
    if (table != table_) {
        table_ = table;
        // No real percentage is -1, so a new table's first accepted update draws even at 0 %.
        shownPercent_ = -1;
    }
    const int percent = static_cast<int>(done * 100 / total);
    if (percent == shownPercent_) return;
    shownPercent_ = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    out_ << '\r' << TerminalText(table) << " [" << std::string(filled, '#')
         << std::string(kWidth - filled, ' ') << "] " << percent << "% " << done << "/" << total;
    if (done == total) out_ << '\n';
    out_.flush();
}

}  // namespace ovextool
