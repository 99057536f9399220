// The program's diagnostics: notes without consequence go to standard
// output; failures that end the program or a start, or that lose what the
// player set, to standard error. Each text is written whole and flushed at
// once, so a crash right after loses nothing. A kind of note that outside
// input or the player can repeat at will goes through a DiagnosticThrottle,
// which holds it to one line an interval (a second for the network's notes,
// a minute for failed saves of the settings).
#pragma once

#include <cstdint>
#include <string_view>

enum class DiagnosticStream { Output, Error };

// Writes text exactly as given (add the end of line yourself) and flushes.
void PrintDiagnostic(std::string_view text, DiagnosticStream stream = DiagnosticStream::Output);

// Milliseconds of the steady clock: the clock of throttles that are given none.
std::uint64_t SteadyMilliseconds();

// One kind of diagnostic, printed at most once per interval. The first is
// printed as it stands; those that follow within the interval are counted,
// and the next one printed after it is followed by a line saying how many
// were held back.
class DiagnosticThrottle {
public:
    // Milliseconds of a monotonic clock; tests hand in their own.
    using Clock = std::uint64_t (*)();

    explicit DiagnosticThrottle(std::uint64_t intervalMilliseconds = 1000, Clock clock = nullptr);

    // True when a note of this kind is due now; otherwise counts it as held.
    bool Due();
    // Prints text when due (then the count of those held back since the last
    // one printed); otherwise only counts it.
    void Print(std::string_view text, DiagnosticStream stream = DiagnosticStream::Output);

    std::uint64_t HeldBack() const { return held; }

private:
    std::uint64_t interval;
    Clock clock;
    bool printedOnce = false;
    std::uint64_t lastPrinted = 0;
    std::uint64_t held = 0;
    // Held back before the note that is due now, reported after it.
    std::uint64_t heldBeforeDue = 0;
};
