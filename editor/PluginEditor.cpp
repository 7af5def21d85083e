// The editor's life: what it builds in which order, how it lets go of open value entries before the
// window goes away, and the header logo it draws.
#include "editor/PluginEditor.h"

#include "processor/FactoryPresets.h"
#include "processor/ParameterIds.h"
#include "processor/PluginProcessor.h"
#include "ui_kit/glass/GlassPalette.h"
#include "ui_kit/ui/Clocks.h"
#include "ui_kit/ui/SharedSettingsFile.h"

#include <KorvaloBinaryData.h>

namespace
{
using KnobMember = std::unique_ptr<kvoui::PrecisionKnob> BandStrip::*;

// Strip order; read through the strip on every step, since closing one entry can run host code.
constexpr KnobMember bandKnobMembers[] = { &BandStrip::thresholdKnob, &BandStrip::ratioKnob, &BandStrip::kneeKnob,
                                           &BandStrip::attackKnob,    &BandStrip::releaseKnob, &BandStrip::makeupKnob,
                                           &BandStrip::rangeKnob,     &BandStrip::detHpfKnob };

using GlobalKnobMember = std::unique_ptr<kvoui::PrecisionKnob> KorvaloAudioProcessorEditor::*;

constexpr GlobalKnobMember globalKnobMembers[] = { &KorvaloAudioProcessorEditor::inDriveKnob,
                                                   &KorvaloAudioProcessorEditor::outExciterKnob,
                                                   &KorvaloAudioProcessorEditor::lookaheadKnob,
                                                   &KorvaloAudioProcessorEditor::mixKnob,
                                                   &KorvaloAudioProcessorEditor::outputKnob };

std::atomic<float>* rawValue (KorvaloAudioProcessor& processor, const juce::String& id)
{
    return processor.parameters.getRawParameterValue (id);
}
} // namespace

KorvaloAudioProcessorEditor::KorvaloAudioProcessorEditor (KorvaloAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      optionsMenu (*this, 700, atrium5::ui::detail::SharedSettingsFile::get()),
      presetManager (processorToEdit.buildPresetManagerConfig(), this),
      display (processorToEdit),
      displayRefresh (this, [this] { onDisplayRefresh (atrium5::ui::frameClockSeconds()); })
{
    optionsMenu.setTooltipsEnabled (atrium5::ui::detail::SharedSettingsFile::getBool (optionsMenu.getSettings(), "showTooltips"));

    // 1. Look-and-feel with the product's accent until the first band is selected.
    setLookAndFeel (&editorLookAndFeel);
    editorLookAndFeel.setAccentColours (atrium5::glass::palette::accent, 0xffff7d57);

    // 2. The window's glass backdrop is opaque: nothing behind the editor has to be painted.
    backdrop.style = { 0.03f, 0.1f, 0.04f, 0.06f, 0.072f, 0.14f, 0.008f, 0.32f, 0.02f, 0.085f };
    backdrop.baseColour = juce::Colour (0xff050608).withAlpha (1.0f);
    backdrop.opaque = true;

    // 3. Raw values the frame tick polls without locks.
    harmInValue = rawValue (processorRef, "harmIn");
    harmInModeValue = rawValue (processorRef, "harmInMode");
    lowLatencyValue = rawValue (processorRef, "lowLatency");

    for (int band = 0; band < 6; ++band)
    {
        bandOnValues[band] = rawValue (processorRef, bandParamId (band, "on"));
        bandMuteValues[band] = rawValue (processorRef, bandParamId (band, "mute"));
        bandSoloValues[band] = rawValue (processorRef, bandParamId (band, "solo"));
        bandModeValues[band] = rawValue (processorRef, bandParamId (band, "mode"));
    }

    for (int k = 0; k < 5; ++k)
        xoverValues[k] = rawValue (processorRef, xoverParamId (k));

    // 4. Display, meters and the band bar's panel, back to front.
    addAndMakeVisible (display);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (floatingBar);

    // 5.-8. Preset box, header buttons and their tooltips.
    setUpHeader();

    // 9. One strip of controls per band, hidden until its band is shown.
    for (int band = 0; band < 6; ++band)
        buildBandStrip (band);

    // 10.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);

    display.onBandSelected = [safeThis] (int band)
    {
        if (safeThis != nullptr)
            safeThis->selectBand (band);
    };

    // 11.
    buildGlobalControls();

    // 12. A threshold dragged on the display must not race an open value box of the same parameter.
    display.onThresholdDragStart = [safeThis] (int band)
    {
        if (safeThis == nullptr || band < 0 || band >= 6)
            return;

        if (auto* knob = safeThis->bandStrips[band].thresholdKnob.get())
            knob->closeEntry();
    };

    // 13.
    selectBand (0);

    // 14. The band status line above the band bar's controls; the update notice above every control,
    // so that its card covers them.
    addAndMakeVisible (statusLine);
    addAndMakeVisible (updateNotice);

    // 15.
    registerShortcuts();
    setWantsKeyboardFocus (true);

    // 16.
    setTitle ("Korvalo");
    setDescription ("6-band multiband compressor with a dual-stage Harmonics Engine");

    // 17.
    setResizable (true, true);
    setResizeLimits (924, 660, 1680, 1200);
    setSize (1120, 800);

    // 18. Every group starts hidden; the first frame starts the reveal.
    entrance.groupCount = 4;
    entrance.elapsedMs = 0.0f;
    entrance.state = EntranceAnimation::armed;
    applyEntranceAnimation();

    // 19. The fallback clock for hosts whose display refresh stalls.
    frameWatchdog.isActive = [this] { return isShowing(); };
    frameWatchdog.onFrame = [this] (float dtMs) { onFrame (dtMs); };

    if (frameWatchdog.fps >= 1)
        frameWatchdog.startTimer (1000 / frameWatchdog.fps);
    else
        frameWatchdog.stopTimer();
}

KorvaloAudioProcessorEditor::~KorvaloAudioProcessorEditor()
{
    // An open value box holds a host gesture: it has to end before the controls go.
    closeValueEntries();
    setLookAndFeel (nullptr);
}

void KorvaloAudioProcessorEditor::visibilityChanged()
{
    rendererSelection.applyOnce (*this);

    if (! isVisible())
        closeValueEntries();
}

void KorvaloAudioProcessorEditor::parentHierarchyChanged()
{
    rendererSelection.applyOnce (*this);
}

bool KorvaloAudioProcessorEditor::closeValueEntries()
{
    // Ending a gesture reaches the host, which may close the window and delete this editor.
    juce::Component::SafePointer<KorvaloAudioProcessorEditor> safeThis (this);

    display.closeEntry();

    if (safeThis == nullptr)
        return false;

    for (auto& strip : bandStrips)
    {
        for (auto member : bandKnobMembers)
        {
            auto* knob = (strip.*member).get();

            if (knob == nullptr)
                continue;

            knob->closeEntry();

            if (safeThis == nullptr)
                return false;
        }
    }

    for (auto member : globalKnobMembers)
    {
        auto* knob = (this->*member).get();

        if (knob == nullptr)
            continue;

        knob->closeEntry();

        if (safeThis == nullptr)
            return false;
    }

    return true;
}

const juce::Image& KorvaloAudioProcessorEditor::loadHeaderLogo()
{
    // Decoded once per process; a software image, so that every renderer can draw it.
    static const juce::Image logo = []
    {
        juce::MemoryInputStream stream (KorvaloBinaryData::HeaderLogo_png, (size_t) KorvaloBinaryData::HeaderLogo_pngSize, false);
        const auto decoded = juce::ImageFileFormat::loadFrom (stream);

        if (decoded.isNull())
            return juce::Image();

        return juce::SoftwareImageType().convert (decoded);
    }();

    return logo;
}
