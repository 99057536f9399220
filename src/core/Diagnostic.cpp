/*
 * Prints notes through stdio and thins out repeats. Print asks Due first, and Due does all the
 * counting, so each call to it settles one note.
 */
#include "core/Diagnostic.h"

#include <chrono>
#include <cstdio>
#include <string>

std::uint64_t SteadyMilliseconds()
{
    using namespace std::chrono;
    return std::uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

void PrintDiagnostic(std::string_view text, DiagnosticStream stream)
{
    // stdio for both streams: the iostreams are synchronised with it, so
    // notes written either way keep their order.
    std::FILE* file = stream == DiagnosticStream::Error ? stderr : stdout;
    std::fwrite(text.data(), 1, text.size(), file);
    std::fflush(file);
}

DiagnosticThrottle::DiagnosticThrottle(std::uint64_t intervalMilliseconds, Clock clock_)
    : interval(intervalMilliseconds), clock(clock_ ? clock_ : SteadyMilliseconds)
{
}

bool DiagnosticThrottle::Due()
{
    const std::uint64_t now = clock();
    // Held notes leave lastPrinted alone, so a steady stream still prints once an interval. With
    // interval 1000 and a note printed at 5000, 5999 is held and 6000 is due.
    if (printedOnce && now - lastPrinted < interval) {
        ++held;
        return false;
    }
    printedOnce = true;
    lastPrinted = now;
    // Saved before the reset, since Print reports it after the text.
    heldBeforeDue = held;
    held = 0;
    return true;
}

void DiagnosticThrottle::Print(std::string_view text, DiagnosticStream stream)
{
    if (!Due())
        return;
    PrintDiagnostic(text, stream);
    if (heldBeforeDue)
        PrintDiagnostic("-- (" + std::to_string(heldBeforeDue) + " more of this kind held back)\n", stream);
}
