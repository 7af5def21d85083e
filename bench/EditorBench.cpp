// The editor window's cost per frame: the real editor on a real processor playing a recorded programme,
// its frame clock advanced by 1/60 s per iteration, the frame's tick run and exactly what the frame
// asked to repaint painted by JUCE's software renderer into a window-sized image, cleared first as an
// X11 window's ARGB image is. Only the tick and the paint are timed; the audio blocks that keep the
// spectra and meters moving are not.
// The music cases deliver audio as a host does: blocks of 1024 samples on the host's own clock, each
// block's input reaching the input queue when the block starts and its output reaching the output
// queue only once the block has been processed, so a frame can fall between the two.
// Needs a display (the desktop reads the screens): run under Xvfb.
#include "BenchSupport.h"

#include "editor/PluginEditor.h"
#include "processor/PluginProcessor.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace
{
// The settings file and the update check stay out of the user's home while the bench runs.
struct QuietEnvironment
{
    QuietEnvironment()
    {
        const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvalo-editor-bench");
        home.createDirectory();
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        setenv ("APPDATA", home.getFullPathName().toRawUTF8(), 1);
        setenv ("MORLEN_NO_UPDATE_CHECK", "1", 1);
    }
};

// A window peer that only gathers what its component asks to repaint, so the bench paints exactly that.
// Mouse cursors still go to a real window: an unseen one of its own.
class RecordingPeer final : public juce::ComponentPeer
{
public:
    RecordingPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags), bounds (c.getBounds())
    {
        cursorWindow.setBounds (0, 0, 8, 8);
        cursorWindow.addToDesktop (0);
    }

    juce::RectangleList<int> dirty;

    void* getNativeHandle() const override { return cursorWindow.getWindowHandle(); }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return true; }
    void grabFocus() override {}
    void repaint (const juce::Rectangle<int>& area) override { dirty.add (area.getIntersection (bounds.withZeroOrigin())); }
    void performAnyPendingRepaintsNow() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
    juce::Component cursorWindow;
};

// Like the standalone program's window: opaque, its background filled wherever no opaque child lies.
class BenchWindow final : public juce::Component
{
public:
    BenchWindow() { setOpaque (true); }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    }

    juce::ComponentPeer* createNewPeer (int flags, void*) override { return new RecordingPeer (*this, flags); }
};

// Four seconds of a mix: kick and bass on the beat, a chord that swells and a hi-hat of noise, so that
// every band works and the spectra move from frame to frame.
juce::AudioBuffer<float> makeProgramme()
{
    constexpr int seconds = 4;
    const auto n = (int) bench::rate * seconds;
    juce::AudioBuffer<float> out (2, n);
    juce::Random random (7);
    const double chord[] { 220.0, 277.18, 329.63, 440.0 };
    const double bassNotes[] { 55.0, 55.0, 73.42, 65.41 };
    constexpr double twoPi = juce::MathConstants<double>::twoPi;

    for (int i = 0; i < n; ++i)
    {
        const auto t = (double) i / bench::rate;
        const auto beat = std::fmod (t, 0.5);
        const auto bar = (int) (t / 0.5) % 4;

        const auto kick = 0.8 * std::exp (-beat * 18.0) * std::sin (twoPi * (45.0 + 80.0 * std::exp (-beat * 30.0)) * beat);
        const auto bass = 0.3 * std::exp (-beat * 3.0) * std::sin (twoPi * bassNotes[bar] * t);

        auto pad = 0.0;

        for (auto f : chord)
            pad += std::sin (twoPi * f * t) + 0.3 * std::sin (twoPi * 3.0 * f * t);

        pad *= 0.05 * (0.6 + 0.4 * std::sin (twoPi * 0.25 * t));

        const auto hatPhase = std::fmod (t + 0.25, 0.5);
        const auto hat = 0.15 * std::exp (-hatPhase * 40.0) * (random.nextDouble() * 2.0 - 1.0);

        const auto sum = (float) (kick + bass + pad + hat);
        out.setSample (0, i, sum);
        out.setSample (1, i, 0.9f * sum + (float) (0.5 * hat));
    }

    return out;
}

enum class Scene
{
    music,          // the programme arrives as a host delivers it, the mouse is elsewhere
    animating,      // the programme plays, the mouse is elsewhere
    hoveredSilence, // silence, the mouse rests on the display
    idle,           // silence, the mouse is outside
    crossoverDrag   // the programme plays while a crossover is dragged to and fro
};

class EditorFrameRig
{
public:
    EditorFrameRig (int width, int height, float scaleToPaint, Scene sceneToRun)
        : scale (scaleToPaint), scene (sceneToRun)
    {
        processor.prepareToPlay (bench::rate, scene == Scene::music ? hostBlockSize : bench::blockSize);
        editor.reset (dynamic_cast<KorvaloAudioProcessorEditor*> (processor.createEditor()));
        editor->setSize (width, height);
        window.setBounds (0, 0, width, height);
        window.addAndMakeVisible (*editor);
        window.setVisible (true);
        window.addToDesktop (0);
        peer = dynamic_cast<RecordingPeer*> (window.getPeer());

        // The host counts as playing or stalled by the rig's clock, not the wall's: a slow frame (one
        // whose picture is being written out) must not read as a host that stopped calling.
        editor->audioActivity.clock = [this] { return clockSeconds; };

        image = juce::Image (juce::Image::ARGB, juce::roundToInt ((float) width * scale),
                             juce::roundToInt ((float) height * scale), true);

        // The reveal, the first backgrounds and a second of programme before anything is timed.
        for (int i = 0; i < 90; ++i)
            frame();

        auto& display = editor->display;
        const auto displayTop = (float) display.getY();

        // The pointer starts outside the window whatever an earlier case left it over.
        mouseAt ({ -100.0f, -100.0f });

        if (scene == Scene::hoveredSilence)
            mouseAt ({ (float) width * 0.5f, displayTop + display.plotBounds().getHeight() * 0.6f });

        if (scene == Scene::crossoverDrag)
        {
            dragStart = { display.xOf (display.rawValue (2)), displayTop + 8.0f };
            mouseAt (dragStart);
            press (dragStart, true);
        }

        for (int i = 0; i < 30; ++i)
            frame();
    }

    ~EditorFrameRig()
    {
        if (scene == Scene::crossoverDrag)
            press (dragStart, false);

        window.removeChildComponent (editor.get());
        editor.reset();
        window.removeFromDesktop();
    }

    // One frame; returns the seconds the tick and the paint took.
    double frame()
    {
        if (scene == Scene::music)
            deliverHostBlocks();
        else if (scene == Scene::animating || scene == Scene::crossoverDrag)
            playFrameOfAudio();
        else
            playSilence();

        if (scene == Scene::crossoverDrag)
        {
            const auto x = dragStart.x + 40.0f * (float) std::sin ((double) frames * 0.11);
            mouseAt ({ x, dragStart.y }, juce::ModifierKeys::leftButtonModifier);
        }

        ++frames;
        clockSeconds += 1.0 / 60.0;

        const auto start = std::chrono::steady_clock::now();
        editor->onDisplayRefresh (clockSeconds);
        paintDirty();
        const auto end = std::chrono::steady_clock::now();
        countNewSpectra();
        return std::chrono::duration<double> (end - start).count();
    }

    int paintedPixels = 0;

    // The window as the frames have painted it so far, and the same frame painted whole afresh.
    const juce::Image& windowImage() const { return image; }

    juce::Image paintedWhole()
    {
        juce::Image whole (juce::Image::ARGB, image.getWidth(), image.getHeight(), true);
        juce::LowLevelGraphicsSoftwareRenderer context (whole);
        context.addTransform (juce::AffineTransform::scale (scale));
        peer->handlePaint (context);
        return whole;
    }

    // Frames in which new analysis data reached one spectrum only, or both.
    int framesOneSpectrumNew = 0;
    int framesBothSpectraNew = 0;

private:
    void countNewSpectra()
    {
        auto& display = editor->display;
        const auto changed = [] (const SpectrumTrace& trace, float* seen)
        {
            const auto moved = ! std::equal (std::begin (trace.bandsDb), std::end (trace.bandsDb), seen);
            std::copy (std::begin (trace.bandsDb), std::end (trace.bandsDb), seen);
            return moved;
        };

        const auto pre = changed (display.preSpectrum, seenPre);
        const auto post = changed (display.postSpectrum, seenPost);
        framesOneSpectrumNew += pre != post ? 1 : 0;
        framesBothSpectraNew += pre && post ? 1 : 0;
    }

    // Every block that has started by the frame's time is processed; its output is held back until
    // the host has finished processing it (a quarter of the block's period).
    void deliverHostBlocks()
    {
        const auto frameTime = (double) (frames + 1) / 60.0;
        const auto period = hostBlockSize / bench::rate;
        auto& outputFifo = processor.engine.outputFifo;

        for (;;)
        {
            if (heldOutput > 0 && heldOutputTime <= frameTime)
            {
                outputFifo.push (heldSamples.data(), heldOutput);
                heldOutput = 0;
            }

            const auto blockStart = (double) hostBlocks * period;

            if (blockStart > frameTime)
                break;

            if (heldOutput > 0)
            {
                outputFifo.push (heldSamples.data(), heldOutput);
                heldOutput = 0;
            }

            // What the output queue already holds stays there; the new block's share is taken back out.
            const auto waiting = queued (outputFifo);

            for (int c = 0; c < 2; ++c)
                hostBlock.copyFrom (c, 0, programme, c, programmePosition, hostBlockSize);

            programmePosition = (programmePosition + hostBlockSize) % (programme.getNumSamples() - hostBlockSize);
            processor.processBlock (hostBlock, midi);

            const auto all = queued (outputFifo);
            heldSamples.resize ((size_t) juce::jmax (all, 1));
            outputFifo.pull (heldSamples.data(), all);
            outputFifo.push (heldSamples.data(), waiting);
            std::copy (heldSamples.begin() + waiting, heldSamples.begin() + all, heldSamples.begin());
            heldOutput = all - waiting;
            heldOutputTime = blockStart + 0.25 * period;
            ++hostBlocks;
        }
    }

    static int queued (SampleFifo& fifo)
    {
        const auto r = fifo.readIndex.load(), w = fifo.writeIndex.load();
        return w >= r ? w - r : w - r + fifo.getCapacity();
    }

    void paintDirty()
    {
        if (peer->dirty.isEmpty())
            return;

        const auto region = peer->dirty;
        peer->dirty.clear();

        juce::RectangleList<int> physical;

        for (auto r : region)
        {
            physical.add (r.toFloat().transformedBy (juce::AffineTransform::scale (scale)).getSmallestIntegerContainer());
            paintedPixels += r.getWidth() * r.getHeight();
        }

        // As the window peer does: what is repainted is cleared first unless the window is opaque.
        if (! window.isOpaque())
            for (auto r : physical)
                image.clear (r);

        juce::LowLevelGraphicsSoftwareRenderer context (image, {}, physical);
        context.addTransform (juce::AffineTransform::scale (scale));
        peer->handlePaint (context);
    }

    static constexpr int hostBlockSize = 1024;
    juce::AudioBuffer<float> hostBlock { 2, hostBlockSize };
    std::vector<float> heldSamples;
    int heldOutput = 0;
    double heldOutputTime = 0.0;
    juce::int64 hostBlocks = 0;
    float seenPre[SpectrumTrace::numBands] {};
    float seenPost[SpectrumTrace::numBands] {};

    void playFrameOfAudio()
    {
        owedSamples += bench::rate / 60.0;

        while (owedSamples >= bench::blockSize)
        {
            owedSamples -= bench::blockSize;

            for (int c = 0; c < 2; ++c)
                block.copyFrom (c, 0, programme, c, programmePosition, bench::blockSize);

            programmePosition = (programmePosition + bench::blockSize) % (programme.getNumSamples() - bench::blockSize);
            processor.processBlock (block, midi);
        }
    }

    void playSilence()
    {
        owedSamples += bench::rate / 60.0;

        while (owedSamples >= bench::blockSize)
        {
            owedSamples -= bench::blockSize;
            block.clear();
            processor.processBlock (block, midi);
        }
    }

    void mouseAt (juce::Point<float> at, juce::ModifierKeys mods = {})
    {
        juce::ModifierKeys::currentModifiers = mods;
        eventTime += 16;
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, mods,
                                juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation, eventTime);
    }

    void press (juce::Point<float> at, bool down)
    {
        mouseAt (at, down ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys());
    }

    QuietEnvironment quiet;
    juce::ScopedJuceInitialiser_GUI gui;
    KorvaloAudioProcessor processor;
    BenchWindow window;
    std::unique_ptr<KorvaloAudioProcessorEditor> editor;
    RecordingPeer* peer = nullptr;
    juce::Image image;
    float scale = 1.0f;
    Scene scene;
    juce::AudioBuffer<float> programme = makeProgramme();
    juce::AudioBuffer<float> block { 2, bench::blockSize };
    juce::MidiBuffer midi;
    double owedSamples = 0.0;
    int programmePosition = 0;
    double clockSeconds = 1000.0;
    juce::int64 eventTime = 1000;
    int frames = 0;
    juce::Point<float> dragStart;
};

void editorFrame (benchmark::State& state, int width, int height, float scale, Scene scene)
{
    EditorFrameRig rig (width, height, scale, scene);
    int iterations = 0;

    for (auto _ : state)
    {
        state.SetIterationTime (rig.frame());
        ++iterations;
    }

    const auto perFrame = [iterations] (double n) { return iterations > 0 ? n / iterations : 0.0; };
    state.counters["painted_px_per_frame"] = perFrame (rig.paintedPixels);
    state.counters["one_spectrum_new_per_s"] = 60.0 * perFrame (rig.framesOneSpectrumNew);
    state.counters["both_spectra_new_per_s"] = 60.0 * perFrame (rig.framesBothSpectraNew);
}
// Not a timing: with KORVALO_BENCH_SNAPSHOTS naming a folder, writes the window of every 20th music
// frame (as painted frame by frame, and painted whole) so that two builds' pictures can be compared.
void editorSnapshots (benchmark::State& state, float scale)
{
    const auto folder = juce::SystemStats::getEnvironmentVariable ("KORVALO_BENCH_SNAPSHOTS", {});

    for (auto _ : state)
    {
        if (folder.isEmpty())
            continue;

        EditorFrameRig rig (1120, 800, scale, Scene::music);
        const auto dir = juce::File (folder);
        dir.createDirectory();

        for (int i = 1; i <= 300; ++i)
        {
            rig.frame();

            if (i % 20 != 0)
                continue;

            const auto name = juce::String (scale, 0) + "x-frame" + juce::String (i).paddedLeft ('0', 3);
            juce::PNGImageFormat png;

            // As a window without alpha shows them: over black.
            const auto onBlack = [] (const juce::Image& window)
            {
                juce::Image shown (juce::Image::RGB, window.getWidth(), window.getHeight(), true);
                juce::Graphics g (shown);
                g.drawImageAt (window, 0, 0);
                return shown;
            };

            for (const auto& [suffix, picture] : { std::pair<const char*, juce::Image> { "-frames", onBlack (rig.windowImage()) },
                                                   std::pair<const char*, juce::Image> { "-whole", onBlack (rig.paintedWhole()) } })
            {
                const auto file = dir.getChildFile (name + suffix + ".png");
                file.deleteFile();
                juce::FileOutputStream out (file);
                png.writeImageToStream (picture, out);
            }
        }
    }
}
} // namespace

BENCHMARK_CAPTURE (editorSnapshots, scale1, 1.0f)->Iterations (1);
BENCHMARK_CAPTURE (editorSnapshots, scale2, 2.0f)->Iterations (1);
BENCHMARK_CAPTURE (editorFrame, music_1120x800, 1120, 800, 1.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, music_1120x800_scale2, 1120, 800, 2.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
// A fixed count of frames, for instruction counts (callgrind with --toggle-collect on
// KorvaloAudioProcessorEditor::onDisplayRefresh, juce::ComponentPeer::handlePaint and
// juce::Image::clear), which repeat exactly. The one-frame cases count the rig's warm-up (the reveal
// and the first backgrounds), to be taken off the 300-frame counts.
BENCHMARK_CAPTURE (editorFrame, music_1120x800_fixed, 1120, 800, 1.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);
BENCHMARK_CAPTURE (editorFrame, music_1120x800_scale2_fixed, 1120, 800, 2.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (300);
BENCHMARK_CAPTURE (editorFrame, music_1120x800_warmup, 1120, 800, 1.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (editorFrame, music_1120x800_scale2_warmup, 1120, 800, 2.0f, Scene::music)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->Iterations (1);
BENCHMARK_CAPTURE (editorFrame, animating_1120x800, 1120, 800, 1.0f, Scene::animating)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, hoveredSilence_1120x800, 1120, 800, 1.0f, Scene::hoveredSilence)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, idle_1120x800, 1120, 800, 1.0f, Scene::idle)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, crossoverDrag_1120x800, 1120, 800, 1.0f, Scene::crossoverDrag)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, animating_1680x1200, 1680, 1200, 1.0f, Scene::animating)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
BENCHMARK_CAPTURE (editorFrame, animating_1120x800_scale1_5, 1120, 800, 1.5f, Scene::animating)
    ->UseManualTime()->Unit (benchmark::kMillisecond)->MinTime (3.0);
