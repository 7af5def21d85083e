// Construction, bus layout, editor and latency reporting of the processor.
#include "processor/PluginProcessor.h"

#include "processor/MessageThread.h"
#include "processor/ParameterLayout.h"
#include "presets/PresetFormat.h"

#include <plugin/BuildConstants.h>

KorvaloAudioProcessor::KorvaloAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      parameters (*this, &undoManager, "PARAMETERS", createParameterLayout())
{
    harmInValue = parameters.getRawParameterValue ("harmIn");
    harmInModeValue = parameters.getRawParameterValue ("harmInMode");
    harmOsValue = parameters.getRawParameterValue ("harmOs");
    harmCompValue = parameters.getRawParameterValue ("harmComp");
    lowLatencyValue = parameters.getRawParameterValue ("lowLatency");
    harmOutValue = parameters.getRawParameterValue ("harmOut");
    mixValue = parameters.getRawParameterValue ("mix");
    outputTrimValue = parameters.getRawParameterValue ("outputTrim");
    lookaheadMsValue = parameters.getRawParameterValue ("lookaheadMs");

    for (int i = 0; i < numCrossovers; ++i)
        xoverValues[i] = parameters.getRawParameterValue (xoverParamId (i));

    // Only band parameters take part in LINK ALL, so only they carry the listener.
    for (int band = 0; band < numBands; ++band)
    {
        for (int p = 0; p < numBandParams; ++p)
        {
            const auto id = bandParamId (band, bandParamNames[p]);
            bandParamValues[band][p] = parameters.getRawParameterValue (id);
            parameters.addParameterListener (id, this);
        }
    }

    slotA = parameters.copyState();
    slotB = parameters.copyState();
    rememberLiveTree (slotA);

    snapshotBandThresholds();
    blockSettings = makeEngineSettings();

    addListener (&gestureEnds);

    // Last, so that its first look finds the processor whole. A host may create the processor on a
    // thread of its own; a JUCE timer may be started from any thread once the message manager exists.
    latencyWatch.start();
}

KorvaloAudioProcessor::~KorvaloAudioProcessor()
{
    // A latency change still unreported must not reach a half-destroyed processor. Wrappers delete
    // the processor on the message thread or hold its lock, so no look can be under way here.
    latencyWatch.stop();
    removeListener (&gestureEnds);
}

const juce::String KorvaloAudioProcessor::getName() const { return morlen::build::productName; }
void KorvaloAudioProcessor::releaseResources() {}
double KorvaloAudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool KorvaloAudioProcessor::acceptsMidi() const { return false; }
bool KorvaloAudioProcessor::producesMidi() const { return false; }
bool KorvaloAudioProcessor::hasEditor() const { return true; }

bool KorvaloAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();

    if (out != juce::AudioChannelSet::mono() && out != juce::AudioChannelSet::stereo())
        return false;

    if (in == out)
        return true;

    return in == juce::AudioChannelSet::mono() && out == juce::AudioChannelSet::stereo();
}

void KorvaloAudioProcessor::reportLatency()
{
    const auto latency = engine.latencySamples.load();

    if (latency != getLatencySamples())
        setLatencySamples (latency);
}

void KorvaloAudioProcessor::LatencyWatch::timerCallback()
{
    // Changes marked since the last look end in one report of the latest latency.
    if (processor.engine.latencyChanged.exchange (false))
        processor.reportLatency();
}

void KorvaloAudioProcessor::setGestureEndHandler (std::function<void()> handler)
{
    jassert (mayActAsMessageThread());
    gestureEnds.handler = std::move (handler);
}

void KorvaloAudioProcessor::GestureEnds::audioProcessorParameterChangeGestureEnd (juce::AudioProcessor*, int)
{
    // Host-driven gestures may end on other threads, the audio thread among them (so the check takes
    // no lock); the history belongs to the message thread.
    if (isMessageThread() && handler != nullptr)
        handler();
}

void KorvaloAudioProcessor::requestEngineReset()
{
    engine.resetRequested.store (true);
}

morlen::presets::PresetManagerConfig KorvaloAudioProcessor::buildPresetManagerConfig()
{
    morlen::presets::PresetManagerConfig config;
    config.processor = this;
    config.pluginCode = morlen::build::pluginCode;
    config.productName = morlen::build::productName;
    // The preset manager brackets every load with the two hooks, whatever happens in between.
    config.beforeLoad = [this]
    {
        loadsInProgress.begin();
        restoringState.begin();

        // The manager loads on the message thread only; the step stays open until afterLoad.
        if (isMessageThread())
        {
            userPresetLoadName.clear();
            userPresetLoadBefore = beginLoadStep ({});
        }
    };
    // Only the loaded preset knows its name, which the step records for the preset box.
    config.applyExtras = [this] (const morlen::presets::Preset& preset)
    {
        userPresetLoadName = juce::String::fromUTF8 (preset.name.c_str());
    };
    config.afterLoad = [this]
    {
        restoringState.end();
        requestEngineReset();
        // After the request: the audio must not find the load over and its request not yet made.
        loadsInProgress.end();
        snapshotBandThresholds();

        if (const auto before = std::exchange (userPresetLoadBefore, std::nullopt))
        {
            setActiveSlotUserPreset (userPresetLoadName);
            endLoadStep (*before, getLoadedFrom(), userPresetLoadName);
        }
    };
    return config;
}
