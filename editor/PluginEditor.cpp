#include "editor/PluginEditor.h"

#include "processor/PluginProcessor.h"
#include "ui_kit/ui/Clocks.h"
#include "ui_kit/ui/SharedSettingsFile.h"

KorvaloAudioProcessorEditor::KorvaloAudioProcessorEditor (KorvaloAudioProcessor& processorToEdit)
    : juce::AudioProcessorEditor (processorToEdit),
      processorRef (processorToEdit),
      optionsMenu (*this, 700, atrium5::ui::detail::SharedSettingsFile::get()),
      presetManager (processorToEdit.buildPresetManagerConfig(), this),
      display (processorToEdit),
      displayRefresh (this, [this] { onDisplayRefresh (atrium5::ui::frameClockSeconds()); })
{
    setLookAndFeel (&editorLookAndFeel);
    addAndMakeVisible (display);
    addAndMakeVisible (inputMeter);
    addAndMakeVisible (outputMeter);
    addAndMakeVisible (floatingBar);
    setUpHeader();

    for (int band = 0; band < 6; ++band)
        buildBandStrip (band);

    buildGlobalControls();
    selectBand (0);
    addAndMakeVisible (updateNotice);
    registerShortcuts();
    setWantsKeyboardFocus (true);
    setResizable (true, true);
    setResizeLimits (924, 660, 1680, 1200);
    setSize (1120, 800);
}

KorvaloAudioProcessorEditor::~KorvaloAudioProcessorEditor()
{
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
    return true;
}

const juce::Image& KorvaloAudioProcessorEditor::loadHeaderLogo()
{
    static const juce::Image logo;
    return logo;
}
