// The cost of laying out the kit's text: the kit's typeface (embedded face plus system faces for the
// letters it lacks) against the embedded face alone, on the same strings, in one interleaved run.
#include "ui_kit/glass/FallbackTypeface.h"
#include "ui_kit/glass/GlassFonts.h"

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
const char* const texts[] = { "THRESHOLD", "-18.0 dB", "Presence Control", "Gr\xc3\xb6\xc3\x9f" "e Bass \xe4\xbd\x8e\xe9\x9f\xb3" };

juce::Font fontFor (bool kit)
{
    auto typeface = atrium5::glass::kitTypeface (false);

    if (! kit)
        if (auto* withFallback = dynamic_cast<atrium5::glass::FallbackTypeface*> (typeface.get()))
            typeface = withFallback->getPrimary();

    return juce::Font (typeface).withHeight (13.0f);
}

// What drawFittedText does before it draws: one line of text fitted into a label's box.
void fittedText (benchmark::State& state, bool kit, int textIndex)
{
    juce::ScopedJuceInitialiser_GUI gui;
    const auto font = fontFor (kit);
    const juce::String text (juce::CharPointer_UTF8 (texts[textIndex]));

    for (auto _ : state)
    {
        juce::GlyphArrangement arrangement;
        arrangement.addFittedText (font, text, 0.0f, 0.0f, 200.0f, 20.0f, juce::Justification::centred, 1, 0.0f);
        benchmark::DoNotOptimize (arrangement.getNumGlyphs());
    }
}
} // namespace

BENCHMARK_CAPTURE (fittedText, embedded_label, false, 0);
BENCHMARK_CAPTURE (fittedText, kit_label, true, 0);
BENCHMARK_CAPTURE (fittedText, embedded_value, false, 1);
BENCHMARK_CAPTURE (fittedText, kit_value, true, 1);
BENCHMARK_CAPTURE (fittedText, embedded_preset, false, 2);
BENCHMARK_CAPTURE (fittedText, kit_preset, true, 2);
BENCHMARK_CAPTURE (fittedText, embedded_twoScripts, false, 3);
BENCHMARK_CAPTURE (fittedText, kit_twoScripts, true, 3);
