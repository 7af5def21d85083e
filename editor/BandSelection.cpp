// Which band the band bar shows, the accent colour that follows the shown band, and the status lines,
// tooltips and enablement that follow the parameters.
#include "editor/PluginEditor.h"

#include "editor/BandColours.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/glass/GlassPalette.h"

#include <array>

namespace palette = atrium5::glass::palette;

namespace
{
// A null pointer (a parameter the layout lacks) reads as off.
bool isSet (const std::atomic<float>* value) noexcept
{
    // Booleans and choices are stored as floats, so anything above one half counts as set.
    return value != nullptr && value->load() > 0.5f;
}

float valueOf (const std::atomic<float>* value, float fallback) noexcept
{
    return value != nullptr ? value->load() : fallback;
}

// The order is fixed, and stripControls relies on its first eight entries being these knobs.
std::array<kvoui::PrecisionKnob*, 8> stripKnobs (BandStrip& strip)
{
    return { strip.thresholdKnob.get(), strip.ratioKnob.get(), strip.kneeKnob.get(), strip.attackKnob.get(),
             strip.releaseKnob.get(), strip.makeupKnob.get(), strip.rangeKnob.get(), strip.detHpfKnob.get() };
}

// The strip's controls in strip order: eight knobs, DETECT, MODE, ON, SOLO, MUTE.
std::array<juce::Component*, 13> stripControls (BandStrip& strip)
{
    const auto knobs = stripKnobs (strip);
    return { knobs[0], knobs[1], knobs[2], knobs[3], knobs[4], knobs[5], knobs[6], knobs[7],
             strip.detectSelector.get(), strip.modeSelector.get(),
             strip.onButton.get(), strip.soloButton.get(), strip.muteButton.get() };
}

// The second accent: each channel a little over a quarter of the way towards white.
juce::Colour secondAccentOf (juce::Colour a)
{
    // Example: 0 becomes 66 and 229 becomes 235, because (255 - c) shrinks by about 26 % and
    // truncates.
    const auto lift = [] (juce::uint8 c) { return (juce::uint8) (255.0f - (255.0f - (float) c) * 0.7407407f); };
    return juce::Colour (lift (a.getRed()), lift (a.getGreen()), lift (a.getBlue()), a.getAlpha());
}

// A null selector is skipped.
void tintSelector (atrium5::glass::SegmentSelector* selector, juce::Colour a, juce::Colour a2)
{
    if (selector == nullptr)
        return;

    selector->accent = a;
    selector->secondAccent = a2;
    selector->repaint();
}

void repaintIfAny (juce::Component* component)
{
    if (component != nullptr)
        component->repaint();
}

} // namespace

//==============================================================================
void KorvaloAudioProcessorEditor::selectBand (int band)
{
    // Closing entries and changing visibility can reach the host, which may delete the editor.
    // Every such call is followed by a check of this pointer.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);
    // Out-of-range bands are clamped: 9 selects band 6 (index 5), and -1 selects band 1.
    const auto b = juce::jlimit (0, 5, band);

    if (b != selectedBand)
    {
        // The display's open entry is closed only on a real change of band.
        display.closeEntry();

        if (safeThis == nullptr)
            return;
    }

    selectedBand = b;

    for (int i = 0; i < 6; ++i)
    {
        // All six strips are walked, so only band b's controls end up visible.
        const auto controls = stripControls (bandStrips[i]);

        for (size_t c = 0; c < controls.size(); ++c)
        {
            auto* control = controls[c];

            if (control == nullptr)
                continue;

            // Closing can reach the host, which may close the window; a hidden knob keeps no open box.
            if (c < 8 && i != b)
            {
                static_cast<kvoui::PrecisionKnob*> (control)->closeEntry();

                if (safeThis == nullptr)
                    return;
            }

            control->setVisible (i == b);

            if (safeThis == nullptr)
                return;
        }
    }

    // The display calls back into this function for the same band before it returns.
    if (display.selectedBand != b)
        display.selectBand (b);

    if (safeThis == nullptr)
        return;

    layoutBandBar (b);

    // Real keys are never negative, so -1 forces refreshStatus to rebuild its texts and
    // enablement.
    statusKey = -1;

    // False means the editor or one of its knobs was deleted during the refresh, so nothing more
    // may be touched.
    if (! refreshStatus())
        return;

    const auto c = juce::Colour (bandAccentColours[b]);
    const auto showing = isShowing();

    accentTransition.startTowards (c, showing);

    // When the display's own selection called back here first, that call already started the
    // display's cross-fade; its new image is not rendered yet, so a second call would take the
    // missing image for a reason to render at once and end the cross-fade before it began.
    if (display.accentColour != c.getARGB())
        display.setAccentColour (c.getARGB(), showing);

    backdrop.setTint (atrium5::glass::warmAccent (c), showing);
    // The harmonics backdrop is redrawn in the new tint.
    harmonicsBackdropDirty = true;
    // Controls take the transition's current colour rather than c, so they stay in step with the
    // transition.
    applyAccentColour (accentTransition.currentColour());
    repaint();
}

// Only the selected strip's selectors and knobs are recoloured here; the other strips are hidden.
// The global knobs, meters and buttons follow every band.
void KorvaloAudioProcessorEditor::applyAccentColour (juce::Colour a)
{
    const auto a2 = secondAccentOf (a);

    editorLookAndFeel.setAccentColours (a.getARGB(), a2.getARGB());

    tintSelector (harmModeSelector.get(), a, a2);
    tintSelector (osSelector.get(), a, a2);

    inputMeter.setColour (a);
    outputMeter.setColour (a);

    // The spectrum fill keeps its own blue whatever the band.
    display.setFillColours();

    // Clamped, so an unset selection of -1 colours band 1's strip.
    auto& strip = bandStrips[juce::jlimit (0, 5, selectedBand)];
    tintSelector (strip.detectSelector.get(), a, a2);
    tintSelector (strip.modeSelector.get(), a, a2);

    const auto bandKnobs = stripKnobs (strip);
    const std::array<kvoui::PrecisionKnob*, 5> globalKnobs { inDriveKnob.get(), outExciterKnob.get(), lookaheadKnob.get(),
                                                            mixKnob.get(), outputKnob.get() };

    // Sets the knob's label text colour and its entry box's colours, with the accent only on the
    // box.
    const auto colourKnob = [&a] (kvoui::PrecisionKnob* knob)
    {
        if (knob == nullptr)
            return;

        knob->setColour (juce::Label::textColourId, juce::Colour (palette::textMuted));

        auto& entry = knob->readout;
        entry.backgroundColour = juce::Colour (0xff15181du);
        entry.textColour = juce::Colour (palette::textBright);
        entry.accentColour = a;
        entry.applyEditorColours();
        entry.repaint();
    };

    for (auto* knob : bandKnobs)
        colourKnob (knob);

    for (auto* knob : globalKnobs)
        colourKnob (knob);

    // Repainted after all the colours are set, so each knob redraws once with the full set.
    for (auto* knob : bandKnobs)
        repaintIfAny (knob);

    repaintIfAny (strip.onButton.get());
    repaintIfAny (strip.soloButton.get());
    repaintIfAny (strip.muteButton.get());
    repaintIfAny (inDriveKnob.get());
    repaintIfAny (outExciterKnob.get());
    compButton.repaint();
    repaintIfAny (lookaheadKnob.get());
    repaintIfAny (mixKnob.get());
    repaintIfAny (outputKnob.get());

    for (auto* button : { &slotAButton, &slotBButton, &copyButton, &undoButton, &redoButton, &linkAllButton, &optionsButton })
        button->repaint();
}

// Returns false only when closing or disabling a knob deleted the editor or that knob; callers
// must stop at once.
bool KorvaloAudioProcessorEditor::refreshStatus()
{
    // With no band selected there is nothing to describe.
    if (selectedBand < 0)
        return true;

    const auto b = juce::jlimit (0, 5, selectedBand);

    const auto on = isSet (bandOnValues[b]);
    const auto muted = isSet (bandMuteValues[b]);
    const auto soloed = isSet (bandSoloValues[b]);
    auto anySolo = false;

    // A solo on any of the six bands counts, which excludes every band that is not soloed.
    for (auto* solo : bandSoloValues)
        anySolo = anySolo || isSet (solo);

    const auto soloExcluded = anySolo && ! soloed;
    const auto upward = isSet (bandModeValues[b]);
    const auto audible = isSet (harmInModeValue);
    const auto lowLatency = isSet (lowLatencyValue);

    // Band b spans crossover b - 1 to crossover b, with 20 Hz and 20 kHz as the outer edges. For
    // example, b = 2 uses xoverValues[1] and xoverValues[2], and a missing crossover falls back to
    // the outer edge.
    const auto low = b == 0 ? 20.0f : valueOf (xoverValues[b - 1], 20.0f);
    const auto high = b == 5 ? 20000.0f : valueOf (xoverValues[b], 20000.0f);

    // b takes bits 0 to 2 (0 to 5 fits) and the six flags take bits 3 to 8. For example, band 3 (b
    // = 2), on and upward, gives 2 | 8 | 64 = 74. The edge frequencies are compared separately.
    const auto key = b | (on ? 1 << 3 : 0) | (muted ? 1 << 4 : 0) | (soloExcluded ? 1 << 5 : 0)
                   | (upward ? 1 << 6 : 0) | (audible ? 1 << 7 : 0) | (lowLatency ? 1 << 8 : 0);

    // Runs every frame: nothing is built, set or repainted while the inputs stay as they were.
    if (key == statusKey && juce::approximatelyEqual (low, statusLowHz) && juce::approximatelyEqual (high, statusHighHz))
        return true;

    statusKey = key;
    statusLowHz = low;
    statusHighHz = high;

    // Muted outranks solo exclusion, which outranks COMP OFF, then the direction.
    const juce::String stateWord = muted          ? "MUTED"
                                 : soloExcluded   ? "SOLO EXCLUDED"
                                 : ! on           ? "COMP OFF"
                                 : upward         ? "UPWARD LIFT"
                                                  : "DOWNWARD";

    bandStatusText = "BAND " + juce::String (b + 1) + "   " + formatFrequency (low) + " - " + formatFrequency (high)
                   + "   " + stateWord;

    // "MUTED / COMP OFF" keeps the off state visible when a higher word hid it; plain COMP OFF is
    // not repeated.
    if (! on && (muted || soloExcluded))
        bandStatusText << " / COMP OFF";

    harmonicsStatusText = ! audible   ? "DETECTOR DRIVE  /  OS + INPUT COMP STORED"
                        : lowLatency  ? "AUDIBLE PRE-SAT  /  OS OFF: LOW LATENCY"
                                      : "AUDIBLE PRE-SAT  /  OUT EXCITER AUTO-MATCHED";

    if (osSelector != nullptr)
    {
        const auto osUsable = audible && ! lowLatency;
        osSelector->setEnabled (osUsable);

        // When OS has no effect it is dimmed as well as disabled.
        const auto alpha = osUsable ? 1.0f : 0.42f;

        // setAlpha is called only on a real change, because this runs every frame.
        if (! juce::approximatelyEqual (osSelector->getAlpha(), alpha))
            osSelector->setAlpha (alpha);

        osSelector->setTooltip (! audible ? "OS is stored while Detector Only mode is selected. It applies to audible pre-saturation."
                                : lowLatency ? "OS is suppressed by Low Latency in Options. Lookahead remains active and still adds latency."
                                             : "OS oversamples audible pre-saturation 2x/4x, reducing aliasing with added latency.");
    }

    compButton.setEnabled (audible);
    compButton.setTooltip (audible ? "COMP trims audible pre-saturation by a fixed 6 dB x IN DRIVE (-6 dB at 100 %). It is not a "
                                     "loudness match: driven bands still get louder. The output exciter has its own auto-matching."
                                   : "COMP is stored while Detector Only mode is selected. It trims audible pre-saturation only; "
                                     "output exciter auto-matching is independent.");

    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);
    auto& strip = bandStrips[b];

    for (auto* knob : stripKnobs (strip))
    {
        if (knob == nullptr)
            continue;

        // Only knobs whose enabled state must change are touched.
        if (knob->isEnabled() != on)
        {
            // An open box is closed (its gesture ended) before the knob it belongs to is switched off.
            juce::Component::SafePointer<kvoui::PrecisionKnob> safeKnob (knob);
            knob->closeEntry();

            if (safeKnob == nullptr || safeThis == nullptr)
                return false;

            knob->setEnabled (on);

            if (safeKnob == nullptr)
                return false;
        }

        if (safeThis == nullptr)
            return false;
    }

    if (strip.detectSelector != nullptr)
        strip.detectSelector->setEnabled (on);

    if (strip.modeSelector != nullptr)
        strip.modeSelector->setEnabled (on);

    if (strip.rangeKnob != nullptr)
    {
        const juce::String rangeTip = upward
            ? "RANGE caps upward lift. The existing engine ceiling is 30 dB, even when the stored range is larger or MAX."
            : "RANGE caps downward gain reduction. MAX preserves the original 60 dB limit.";
        strip.rangeKnob->slider.setTooltip (rangeTip);
        strip.rangeKnob->readout.setTooltip (rangeTip);
    }

    if (strip.onButton != nullptr)
        strip.onButton->setTooltip ("ON engages this band's compressor. Audible pre-saturation and the output exciter can still "
                                    "process when COMP OFF.");

    // Each area is clipped to the editor first, so an area outside the editor requests no repaint.
    for (auto area : { bandBarArea, harmonicsArea })
    {
        area = area.getIntersection (getLocalBounds());

        if (! area.isEmpty())
            repaint (area);
    }

    return true;
}

juce::String formatFrequency (float hz)
{
    // For example, 3500 gives "3.50 kHz" and 1000 gives "1.00 kHz".
    if (hz >= 1000.0f)
        return juce::String (hz / 1000.0f, 2) + " kHz";

    // JUCE's shortest form: whole numbers without a point, fractions kept.
    return juce::String (hz) + " Hz";
}
