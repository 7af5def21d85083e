// The plug-in window: header, spectrum display with its meters, the floating band bar, the
// harmonics and output rows, and everything that animates them.
#pragma once

#include "editor/AudioActivity.h"
#include "editor/BandStrip.h"
#include "editor/EditorAnimations.h"
#include "editor/SpectrumCrossoverDisplay.h"
#include "editor/UndoSteps.h"
#include "presets/PresetComboBox.h"
#include "presets/PresetManager.h"
#include "ui_kit/glass/FlatMeter.h"
#include "ui_kit/glass/SegmentSelector.h"
#include "ui_kit/kvoui/KvoLookAndFeel.h"
#include "ui_kit/kvoui/PrecisionKnob.h"
#include "ui_kit/ui/FrameWatchdog.h"
#include "ui_kit/ui/OptionsMenu.h"
#include "ui_kit/ui/RendererSelection.h"
#include "ui_kit/ui/ShortcutList.h"
#include "ui_kit/ui/ShortcutSheet.h"
#include "updates/UpdateNotice.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <memory>

class KorvaloAudioProcessor;

class KorvaloAudioProcessorEditor : public juce::AudioProcessorEditor
{
public:
    explicit KorvaloAudioProcessorEditor (KorvaloAudioProcessor& processorToEdit);
    ~KorvaloAudioProcessorEditor() override;

    void visibilityChanged() override;
    void parentHierarchyChanged() override;
    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;

    /** Closes every open value entry of the window; false when the editor was deleted meanwhile. */
    bool closeValueEntries();

    /** The header logo, decoded once per process; null when it cannot be decoded. */
    static const juce::Image& loadHeaderLogo();

    // Layout and painting
    void layoutBandBar (int band);
    void renderHarmonicsBackdrop (juce::Graphics& g);
    void paintBandStatusLine (juce::Graphics& g);
    void applyEntranceAnimation();
    static void applyFadeAndOffset (juce::Component* component, float alpha, float offset);

    // Header
    void showOptionsMenu();
    void toggleLowLatency();
    // Keeps the preset box naming what the active slot holds (per frame).
    void syncPresetBoxWithSlot();

    // Band selection and status texts
    void selectBand (int band);
    bool refreshStatus();
    void applyAccentColour (juce::Colour colour);

    // Band strips and global controls
    void buildBandStrip (int band);
    void setBandStripFormatters (BandStrip& strip);

    // Frame clock
    void onDisplayRefresh (double timestampSeconds);
    void onFrame (float dtMs);

    // The tick once the editor is known to be showing.
    void advanceShowingFrame (float dtMs);

    // Keyboard shortcuts
    void registerShortcuts();
    void showShortcutSheet();
    void toggleShownBandParameter (const juce::String& parameterName);

    class FloatingBar : public juce::Component
    {
    public:
        FloatingBar();
        void paint (juce::Graphics& g) override;
    };

    // The band status line lies over the band bar's panel but under every overlay (tooltip, shortcut
    // sheet, update card, menus), so it is a child of its own rather than painted over the children.
    class StatusLineLayer : public juce::Component
    {
    public:
        explicit StatusLineLayer (KorvaloAudioProcessorEditor& owner);
        void paint (juce::Graphics& g) override;

    private:
        KorvaloAudioProcessorEditor& editor;
    };

private:
    // Constructor steps that belong to the header (preset box, buttons, tooltips) and to the
    // harmonics and output rows.
    void setUpHeader();
    void buildGlobalControls();

public:
    KorvaloAudioProcessor& processorRef;
    undosteps::GestureFlusher gestureFlusher { processorRef };
    kvoui::KvoLookAndFeel editorLookAndFeel;
    atrium5::ui::OptionsMenu optionsMenu;
    atrium5::ui::RendererSelection rendererSelection;
    morlen::presets::PresetManager presetManager;
    morlen::presets::PresetComboBox presetBox;
    juce::TextButton slotAButton { "A" }, slotBButton { "B" }, copyButton { "COPY" }, undoButton { "UNDO" },
        redoButton { "REDO" }, linkAllButton { "LINK ALL" }, optionsButton { "..." };
    atrium5::ui::ShortcutList shortcutList;
    std::unique_ptr<atrium5::ui::ShortcutSheet> shortcutSheet;
    SpectrumCrossoverDisplay display;
    atrium5::glass::FlatMeter inputMeter { "IN" };
    atrium5::glass::FlatMeter outputMeter { "OUT" };
    FloatingBar floatingBar;
    StatusLineLayer statusLine { *this };
    BandStrip bandStrips[6];
    std::unique_ptr<kvoui::PrecisionKnob> inDriveKnob, outExciterKnob;
    std::unique_ptr<atrium5::glass::SegmentSelector> harmModeSelector, osSelector;
    juce::TextButton compButton { "COMP" };
    std::unique_ptr<juce::AudioProcessorValueTreeState::ButtonAttachment> compAttachment;
    std::unique_ptr<kvoui::PrecisionKnob> lookaheadKnob, mixKnob, outputKnob;
    int shownProgram = 0;
    int shownSlotPresetChanges = -1;
    juce::String knownUserPreset;
    int selectedBand = -1;
    int statusKey = -1;
    float statusLowHz = -1.0f, statusHighHz = -1.0f;
    juce::String bandStatusText;
    juce::String harmonicsStatusText;
    EntranceAnimation entrance;
    ColourTransition accentTransition;
    double lastFrameTime = -1.0;
    double minFrameInterval = 0.0125;
    BackdropCache backdrop;
    juce::Image harmonicsBackdrop;
    bool harmonicsBackdropDirty = true;
    float harmonicsBackdropScale = 1.0f;
    std::atomic<float>* harmInValue = nullptr;
    std::atomic<float>* harmInModeValue = nullptr;
    std::atomic<float>* lowLatencyValue = nullptr;
    std::atomic<float>* bandOnValues[6] {};
    std::atomic<float>* bandMuteValues[6] {};
    std::atomic<float>* bandSoloValues[6] {};
    std::atomic<float>* bandModeValues[6] {};
    std::atomic<float>* xoverValues[5] {};
    float flowGlow = 0.0f;
    // The signal-flow strip's colour alphas for a glow, before the reveal's fade: the line's glow and
    // core, the nodes' halo and core, and the band labels.
    static std::array<float, 5> flowStripAlphas (float glow) noexcept;
    float paintedFlowGlow = -1.0f; // the glow when the strip was last repainted for it

    // Where the flow strip draws: the height of its line and nodes, and its labels' centre and height.
    struct FlowStripGeometry
    {
        float lineY, labelCentreY, labelHeight;
    };

    FlowStripGeometry flowStripGeometry() const noexcept;

    // What has to be repainted for the strip drawn for `paintedGlow` to show `glow`: the rows of the
    // parts whose drawn alphas differ, across the strip. Empty when none does.
    juce::RectangleList<int> flowStripChangedArea (float paintedGlow, float glow) const;
    AudioActivity audioActivity;
    juce::Rectangle<int> headerArea, harmonicsArea, flowArea, outputRowArea, bandBarArea, bandStatusArea, outputLabelArea;
    morlen::updates::UpdateNotice updateNotice;
    atrium5::ui::FrameWatchdog frameWatchdog;
    juce::VBlankAttachment displayRefresh;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (KorvaloAudioProcessorEditor)
};

/** A frequency as the status texts show it. */
juce::String formatFrequency (float hz);
