// The editor's spectrum and crossover view: the PRE and POST spectra over a cached glass background,
// draggable crossovers and band thresholds, gain-change bars and the solo/mute chips of each band.
#pragma once

#include "editor/BandColours.h"
#include "editor/MagnitudeTransform.h"
#include "processor/SampleFifo.h"
#include "ui_kit/glass/GlassDrawing.h"
#include "ui_kit/ui/Feel.h"
#include "ui_kit/ui/GestureCoalescer.h"
#include "ui_kit/ui/ParameterValueEntry.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class KorvaloAudioProcessor;

// One smoothed spectrum (PRE or POST) and the samples gathered for its next analysis steps.
struct SpectrumTrace
{
    static constexpr int numBands = 192;
    static constexpr int reservedSamples = 16384;
    static constexpr float floorDb = -60.0f;

    SpectrumTrace();

    // Drained from the queue and not yet analysed, oldest first.
    std::vector<float> pendingSamples;

    // Band i covers 20 x 1000^(i/192) Hz to 20 x 1000^((i+1)/192) Hz.
    float bandsDb[numBands];
};

// What a point of the display can hit; an index (crossover 0..4 or band 0..5) goes alongside.
enum class DisplayTarget
{
    none = 0,
    crossover = 1,
    threshold = 2,
    soloChip = 3,
    muteChip = 4,
    band = 5
};

class SpectrumCrossoverDisplay : public juce::Component,
                                 public juce::SettableTooltipClient
{
public:
    static constexpr int fftOrder = 12;
    static constexpr int fftSize = 1 << fftOrder;
    static constexpr int hopSize = fftSize / 2;

    // Largest piece taken from a queue at once; it travels through a stack buffer.
    static constexpr int pullPieceSize = 1024;

    // The 18 px under the plot hold the frequency labels.
    static constexpr int frequencyLabelHeight = 18;

    // A band's gain readout sits in a pill over the band's centre, at the same height in every band.
    static constexpr float readoutPillTop = 43.5f;
    static constexpr float readoutPillHeight = 13.0f;

    // Positions in rawValues / watchedValues: the crossovers, then four values per band.
    static constexpr int numWatchedValues = 29;
    static int thresholdSlot (int band) noexcept { return 5 + 4 * band; }
    static int soloSlot (int band) noexcept { return 6 + 4 * band; }
    static int muteSlot (int band) noexcept { return 7 + 4 * band; }
    static int onSlot (int band) noexcept { return 8 + 4 * band; }

    static constexpr juce::uint32 spectrumColour = 0xff86d4f2;

    explicit SpectrumCrossoverDisplay (KorvaloAudioProcessor& processor);
    ~SpectrumCrossoverDisplay() override;

    //==============================================================================
    // Analysis (message thread, once per frame)

    // Drains the queue into the trace, then runs every analysis step the gathered samples allow.
    void analyseFifo (SampleFifo& fifo, SpectrumTrace& trace);

    // Moves everything the queue holds into the trace's pending samples; returns how many.
    int drainFifo (SampleFifo& fifo, SpectrumTrace& trace);

    // The frame's analysis: drains both queues, then steps PRE and POST together, so that new data
    // reaches both curves in the same frame and the plot is rebuilt once for it, not twice.
    void analyseSpectra();

    // Runs the steps the pending samples allow, PRE and POST in the same frame. A curve that could
    // step while the other cannot yet waits up to maxFramesWaited frames for it (the audio thread
    // queues a block's output a moment after its input). If the other's samples keep arriving and it
    // is still behind after that, the queues are out of step for good (one dropped what the other
    // kept), and the leading curve gives up its surplus so that both step together from then on.
    void analysePending (bool preArriving, bool postArriving);

    // One step on the first fftSize pending samples; does nothing while fewer are pending.
    void analyseBlock (SpectrumTrace& trace);

    // What dtMs of silence would do to the trace: while the audio has stalled, nothing reaches the
    // queues, and the spectrum falls as it would on silent input.
    void analyseSilence (SpectrumTrace& trace, float dtMs);

    //==============================================================================
    // Frame update (message thread, from the editor's tick)

    // Analysis, gain readouts, background timing and the repaint policy of one frame of dtMs.
    void advanceFrame (float dtMs);

    // What a repaint of the policy has to cover now: the parts that differ from the picture asked
    // for last time (empty when none does). Takes the present state as the new picture.
    juce::RectangleList<int> takeChangedAreas (bool valuesChanged);

    // The rows in which a change of a crossover, threshold or band switch moves anything drawn.
    juce::Rectangle<int> valueRowsArea() const;

    //==============================================================================
    // Drawing

    void paint (juce::Graphics& g) override;
    void ensureBackground (juce::Graphics& g);
    void renderBackground (juce::Image& image, juce::uint32 accent);
    void setAccentColour (juce::uint32 colour, bool crossFade);
    void setRevealLevel (float level);
    void setFillColours();

    juce::Rectangle<float> plotBounds() const;
    juce::Rectangle<float> chipBounds (int band, bool isMute) const;
    juce::Path buildTracePath (const SpectrumTrace& trace, juce::Rectangle<float> plot) const;

    // The same curve into a path that keeps its storage from frame to frame.
    void buildTracePath (const SpectrumTrace& trace, juce::Rectangle<float> plot, juce::Path& path) const;

    // The rows in which drawing the traces with the levels `to` instead of `from` can change a pixel:
    // from the highest to the lowest of both curves around the points that moved. Empty when none did.
    struct TraceLevels
    {
        const float* pre;
        const float* post;
    };

    juce::Range<float> traceChangeRows (TraceLevels from, TraceLevels to, juce::Rectangle<float> plot) const;

    // Geometry of the current size and margins.
    float xOf (float hz) const;
    float yOfDb (float db) const;
    // The same for a plot of the given height, for callers that already hold its bounds.
    static float yOfDb (float db, float plotHeight) noexcept;

    // Lower and upper edge of a band in Hz, from the crossovers' raw values clamped to 20..20000.
    std::pair<float, float> bandEdges (int band) const;

    //==============================================================================
    // Interaction

    void selectBand (int band);
    void closeEntry();
    void openEntry (int crossover);
    void endInteraction();
    void invalidateBackground();
    std::pair<DisplayTarget, int> hitTestAt (juce::Point<float> position) const;

    // Where a crossover may go: 5 % clear of each neighbour. Empty (lo > hi) when they are closer.
    std::pair<float, float> crossoverLimits (int crossover) const;

    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void mouseDoubleClick (const juce::MouseEvent& e) override;
    void mouseWheelMove (const juce::MouseEvent& e, const juce::MouseWheelDetails& wheelDetails) override;
    void visibilityChanged() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    juce::String getTooltip() override;

    // A raw parameter value by its rawValues slot; a missing parameter reads 0.
    float rawValue (int slot) const noexcept;

    //==============================================================================
    std::function<void (int band)> onThresholdDragStart;
    std::function<void (int band)> onBandSelected;

    KorvaloAudioProcessor& processorRef;

    std::unique_ptr<juce::ParameterAttachment> xoverAttachments[5];
    std::unique_ptr<juce::ParameterAttachment> threshAttachments[6];
    juce::RangedAudioParameter* xoverParams[5] {};
    juce::RangedAudioParameter* threshParams[6] {};
    std::atomic<float>* rawValues[numWatchedValues] {};

    MagnitudeTransform transform { fftOrder };
    juce::dsp::WindowingFunction<float> window { (size_t) fftSize, juce::dsp::WindowingFunction<float>::hann, true };
    std::vector<float> fftBuffer;
    SpectrumTrace preSpectrum;
    SpectrumTrace postSpectrum;

    static constexpr int maxFramesWaited = 2;
    int spectrumFramesWaited = 0;

    // Written by the frame update; reduction is positive.
    float gainReadoutDb[6] {};
    juce::String gainReadoutText[6];
    int gainReadoutTenths[6] { -1, -1, -1, -1, -1, -1 };

    // The exact-frequency boxes (CrossoverValueEntry), hidden children of the display.
    std::unique_ptr<atrium5::ui::ParameterValueEntry> entries[5];
    int openEntryIndex = -1;
    int lastCrossover = 0;
    bool dragBegun = false;

    bool backgroundDirty = true;
    float renderScale = 1.0f;
    juce::Image previousBackground;
    juce::Image background;
    juce::uint32 accentColour = bandAccentColours[0];
    float backgroundFade = 1.0f;
    float revealLevel = 1.0f;

    bool backgroundRebuildPending = false;
    int rebuildCountdown = 0;

    juce::uint32 fillTopColour = 0xff32475f;
    juce::uint32 fillBottomColour = 0xff141c28;

    int selectedBand = 0;
    int plotMarginLeft = 0;
    int plotMarginRight = 0;
    int plotMarginBottom = 0;

    DisplayTarget hoverKind = DisplayTarget::none;
    int hoverIndex = -1;
    DisplayTarget dragKind = DisplayTarget::none;
    int dragIndex = -1;

    atrium5::ui::WheelAccumulator wheel;
    atrium5::ui::GestureCoalescer coalescer;
    atrium5::ui::Feel frequencyFeel;
    atrium5::ui::Feel thresholdFeel;

    juce::int64 lastWheelEventTime = 0;
    bool wheelGestureActive = false;

    // The dragged handle follows these at drag speed, so Shift slows it without a jump.
    float dragX = 0.0f;
    float dragY = 0.0f;
    float lastMouseX = 0.0f;
    float lastMouseY = 0.0f;

    int framesSinceChange = 0;
    int periodicCounter = 0;
    int repaintFramesAfterChange = 6;
    int periodicRepaintFrames = 120;

    // Largest band change in dB since the repaint policy last decayed it.
    float spectrumActivity = 1.0f;
    // Set by the editor each frame while the host has stopped calling the processor.
    bool audioStalled = false;
    float watchedValues[numWatchedValues] {};

    // What the display looked like when a repaint was last asked for. A frame of the repaint policy
    // repaints only what differs from it: the traces' and readouts' area when only they moved, the
    // whole display when anything else did, and nothing when the picture would come out the same.
    struct ShownState
    {
        DisplayTarget hoverKind = DisplayTarget::none, dragKind = DisplayTarget::none;
        int hoverIndex = -1, dragIndex = -1, selectedBand = -1;
        float revealLevel = -1.0f, backgroundFade = -1.0f;
        juce::uint32 accentColour = 0, fillTopColour = 0, fillBottomColour = 0;
        juce::Rectangle<int> bounds;

        bool operator== (const ShownState& other) const noexcept;
    };

    ShownState shown;
    float shownPreDb[SpectrumTrace::numBands] {};
    float shownPostDb[SpectrumTrace::numBands] {};
    float shownReadoutDb[6] {};
    int shownReadoutTenths[6] { -1, -1, -1, -1, -1, -1 };

    // Frames left in which a change still repaints the whole display, or the plot's rows.
    int wholeRepaintFramesLeft = 0;
    int valueRepaintFramesLeft = 0;

    // The traces' paths and stroke outlines, reused from paint to paint: rebuilt (into the storage
    // they already have) only when the traces, the plot or the pixel scale differ from these.
    juce::Path prePath, postPath, fillPath, preStroke, postGlowStroke, postLineStroke;
    float strokePreDb[SpectrumTrace::numBands] {};
    float strokePostDb[SpectrumTrace::numBands] {};
    juce::Rectangle<float> strokePlot;
    float strokeScale = 0.0f;

    // Builds of the traces' outlines: once for each frame with new data, not on the frames between.
    int plotBuilds = 0;

    // The stroked outlines of the chips that are off, kept while a chip stays where it is.
    atrium5::glass::RoundedOutline chipOutlines[12];

    // What band's column and a crossover's handle can draw on, in component pixels.
    juce::Rectangle<int> bandArea (int band, juce::Rectangle<float> plot) const;
    juce::Rectangle<int> crossoverArea (int crossover, juce::Rectangle<float> plot) const;

private:
    juce::Rectangle<int> traceArea (juce::Rectangle<float> plot) const;
    bool updateTraceOutlines (juce::Rectangle<float> plot, float scale);
    void fillTraces (juce::Graphics& g, juce::Rectangle<float> plot, float op);
    void paintTraces (juce::Graphics& g, juce::Rectangle<float> plot, float opacity);
    void paintBand (juce::Graphics& g, int band, juce::Rectangle<float> plot, float opacity);
    void drawChip (juce::Graphics& g, int band, bool isMute);
    void paintCrossover (juce::Graphics& g, int crossover);
    void setHover (DisplayTarget kind, int index);
    ShownState currentShownState() const;
    void updateOpacity();
    void repaintWhatChanged (bool valuesChanged);
    void toggleBandSwitch (int band, const char* name, const juce::String& transactionName);
    void resetThreshold (int band);
    void stepCrossover (int crossover, int steps, bool fine);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SpectrumCrossoverDisplay)
};
