// Writes the seed corpora of fuzz/corpus: inputs made by the program's own writers, and every
// input once found to hang or crash a reader. Usage: korvalo_fuzz_seeds <corpus root>
#include "fuzz/FuzzContracts.h"
#include "presets/PresetFormat.h"
#include "presets/PresetManager.h"
#include "processor/PluginProcessor.h"
#include "support/ScopedUserDataFolder.h"
#include "ui_kit/ui/SharedSettingsFile.h"

#include <juce_events/juce_events.h>

#include <cstdlib>
#include <iostream>

namespace
{
juce::File root;

void write (const char* target, const juce::String& name, const void* data, size_t size)
{
    const auto folder = root.getChildFile (target);
    folder.createDirectory();
    folder.getChildFile (name).replaceWithData (data, size);
}

void writeText (const char* target, const juce::String& name, const juce::String& text)
{
    write (target, name, text.toRawUTF8(), text.getNumBytesAsUTF8());
}

juce::MemoryBlock blobOf (const juce::String& text)
{
    juce::MemoryOutputStream out;
    out.write ("VC2!", 4);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return out.getMemoryBlock();
}

void writeBlob (const juce::String& name, const juce::MemoryBlock& blob) { write ("state_reader", name, blob.getData(), blob.getSize()); }

void livedState (KorvaloAudioProcessor& processor)
{
    const auto set = [&] (const char* id, float v) { processor.parameters.getParameter (id)->setValueNotifyingHost (v); };
    set ("band2_ratio", 0.6f);
    set ("harmOs", 1.0f);
    processor.copyStateToOtherSlot();
    processor.setActiveSlot (true);
    set ("outputTrim", 0.25f);
    set ("band4_detHpfHz", 0.5f);
    processor.linkAll = true;
}

void stateSeeds()
{
    {
        KorvaloAudioProcessor processor;
        juce::MemoryBlock blob;
        processor.getStateInformation (blob);
        writeBlob ("writer-default", blob);

        livedState (processor);
        processor.getStateInformation (blob);
        writeBlob ("writer-slots-and-flags", blob);

        processor.setCurrentProgram (3);
        processor.getStateInformation (blob);
        writeBlob ("writer-factory-program", blob);
    }

    writeBlob ("older-bare-parameter-tree",
               blobOf (R"(<?xml version="1.0" encoding="UTF-8"?> <PARAMETERS><PARAM id="threshB2" value="-30"/><PARAM id="mix" value="0.5"/></PARAMETERS>)"));
    writeBlob ("older-plugin-state",
               blobOf (R"(<ATRIUM5_PLUGIN_STATE linkAllEnabled="1" activeState="B"><currentState><PARAMS><PARAM id="bandOn3" value="0"/></PARAMS></currentState></ATRIUM5_PLUGIN_STATE>)"));

    // A processing instruction inside an element, then text: the parser went round for ever.
    writeBlob ("repro-instruction-hang", blobOf ("<a><?x?>b</a>"));
    // Entity expansion through an inline DOCTYPE recursed until the stack ran out.
    writeBlob ("repro-entity-recursion", blobOf (R"(<!DOCTYPE a [<!ENTITY x "&&x;">]><ATRIUM5_KVO_STATE dspVersion="&x;"/>)"));
    writeBlob ("repro-entity-sets-threshold",
               blobOf (R"(<!DOCTYPE a [<!ENTITY x "-7">]><PARAMETERS><PARAM id="band1_thresh" value="&x;"/></PARAMETERS>)"));
    // Closing tags hidden in a comment and a CDATA section fooled the old nesting count.
    juce::String hidden = "<PARAMETERS><!--";
    hidden << juce::String::repeatedString ("</", 300) << "--><![CDATA[" << juce::String::repeatedString ("</", 300) << "]]>"
           << juce::String::repeatedString ("<a>", 600);
    writeBlob ("repro-hidden-closing-tags", blobOf (hidden));
    const char notUtf8[] = "<PARAMETERS \xff\xfe/>";
    juce::MemoryOutputStream raw;
    raw.write ("VC2!", 4);
    raw.writeInt ((int) sizeof (notUtf8) - 1);
    raw.write (notUtf8, sizeof (notUtf8) - 1);
    raw.writeByte (0);
    writeBlob ("repro-not-utf8", raw.getMemoryBlock());
    writeBlob ("nan-values", blobOf (R"(<ATRIUM5_KVO_STATE dspVersion="2" usingB="1"><PARAMETERS><PARAM id="mix" value="nan"/></PARAMETERS><SLOT_A><PARAMETERS><PARAM id="mix" value="1e39"/></PARAMETERS></SLOT_A><SLOT_B/></ATRIUM5_KVO_STATE>)"));

    // Values that juce::var reads as 0 (or as a number that is not there), and one longer than any
    // writer's; the last usable entry for an id counts.
    const auto damaged = R"(<PARAMETERS><PARAM id="band1_thresh" value="abc"/><PARAM id="band1_ratio" value=""/><PARAM id="xover1" value="1,5"/>)"
                         R"(<PARAM id="mix" value="0x7f"/><PARAM id="band2_thresh" value="--1"/><PARAM id="band3_ratio" value="1e"/>)"
                         R"(<PARAM id="band4_thresh" value="-30"/><PARAM id="band4_thresh" value="-"/><PARAM id="newer" value="abc"/>)"
                         R"(<PARAM id="band5_thresh" value="-42.)" + juce::String::repeatedString ("0", 398) + R"("/></PARAMETERS>)";
    // Numbers that JUCE's own reader reads otherwise (infinity for zero with a huge exponent, 0 for a
    // five written with many digits), and the longest number text a file may hold.
    const auto readOtherwise = R"(<PARAMETERS><PARAM id="outputTrim" value="0e400"/><PARAM id="band1_makeup" value="0e310"/>)"
                               R"(<PARAM id="xover1" value="-0e400"/><PARAM id="harmOs" value="0e9999999999"/>)"
                               R"(<PARAM id="band2_ratio" value="0.00000000000000000005e20"/>)"
                               R"(<PARAM id="band3_thresh" value="-42.)" + juce::String::repeatedString ("0", 60) + R"("/></PARAMETERS>)";
    writeBlob ("numbers-juce-reads-otherwise",
               blobOf (R"(<ATRIUM5_KVO_STATE dspVersion="2" usingB="0">)" + readOtherwise + "<SLOT_A>" + readOtherwise + "</SLOT_A><SLOT_B>" + readOtherwise + "</SLOT_B></ATRIUM5_KVO_STATE>"));
    writeBlob ("values-that-are-no-number",
               blobOf (R"(<ATRIUM5_KVO_STATE dspVersion="2" usingB="0">)" + damaged + "<SLOT_A>" + damaged + "</SLOT_A><SLOT_B>" + damaged + "</SLOT_B></ATRIUM5_KVO_STATE>"));
}

void presetSeeds()
{
    KorvaloAudioProcessor processor;
    livedState (processor);
    morlen::presets::PresetManager manager (processor.buildPresetManagerConfig());

    for (const auto& [file, name] : { std::pair { "writer-plain-name", "Default Name" }, std::pair { "writer-unicode-name", "\xc3\x9cn\xc3\xaf" "code bass" } })
    {
        std::string text;
        morlen::presets::serializePreset (manager.capturePreset (name), text);
        write ("preset_reader", file, text.data(), text.size());
    }
}

void replySeeds()
{
    writeText ("update_reply", "reply-full", R"({"latest":"2.2.0","page":"https://example.com/korvalo","download":{"win":"https://example.com/w.exe","mac":"https://example.com/m.dmg","linux":"https://example.com/l.tar.gz"}})");
    writeText ("update_reply", "reply-platform-version", R"({"linuxVersion":"2.1.13","version":"2.1.12"})");
    writeText ("update_reply", "reply-numbers", R"({"latest":2.2,"page":1e3,"download":{"linux":-12}})");
    // A long run of digits overflowed the JSON reader's 64-bit integer.
    writeText ("update_reply", "repro-long-number", R"({"latest":123456789012345678901234567890})");
    writeText ("update_reply", "repro-deep-nesting", juce::String::repeatedString ("[", 100) + juce::String::repeatedString ("]", 100));
    // A field that the settings file's save would hand to the XML parser.
    writeText ("update_reply", "repro-xml-field", R"({"latest":"<a><?x?>b</a>"})");
    // A version of 12,001 characters was cached and would have been shown in the chip.
    writeText ("update_reply", "repro-long-version", R"({"latest":"2.)" + juce::String::repeatedString ("9", 11999) + R"(","version":"2.2.1"})");
}

void settingsSeeds()
{
    const auto home = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("korvalo-seed-home");
    home.deleteRecursively();
    home.createDirectory();
    const testsupport::ScopedUserDataFolder scopedHome (home.getFullPathName().toStdString());

    {
        auto settings = atrium5::ui::detail::SharedSettingsFile::get();
        auto* user = settings->getUserSettings();
        user->setValue ("showTooltips", false);
        user->setValue ("checkForUpdates", true);
        user->setValue ("updates.Kvo1.latest", "2.2.0");
        user->setValue ("updates.Kvo1.page", "https://example.com/a?b=1&c=\"2\"");
        user->setValue ("updates.Kvo1.checkedAt", "1765500000000");
        user->saveIfNeeded();
    }

    juce::MemoryBlock written;
    atrium5::ui::detail::SharedSettingsFile::makeStorageOptions().getDefaultFile().loadFileAsData (written);
    write ("settings_file", "writer-settings", written.getData(), written.getSize());
    home.deleteRecursively();

    // Bytes that are not UTF-8 right after the tag name: a read past the end of the text.
    write ("settings_file", "repro-not-utf8", "<PROPERTIES\xc3", 12);
    writeText ("settings_file", "repro-instruction-hang", "<PROPERTIES><?x?>b</PROPERTIES>");
    writeText ("settings_file", "repro-entity-recursion", R"(<!DOCTYPE a [<!ENTITY x "&&x;">]><PROPERTIES><VALUE name="a" val="&x;"/></PROPERTIES>)");
    writeText ("settings_file", "repro-deep-nesting", "<PROPERTIES>" + juce::String::repeatedString ("<a>", 300));
    // An escaped value that the next save would parse as XML and hang on.
    writeText ("settings_file", "repro-escaped-instruction", R"(<PROPERTIES><VALUE name="a" val="&lt;a&gt;&lt;?x?&gt;b&lt;/a&gt;"/></PROPERTIES>)");
    // Text before a nested element in a value: JUCE's single-line writing of the value reads a null pointer.
    writeText ("settings_file", "repro-mixed-content", R"(<PROPERTIES><VALUE name="a"><x>t<y><z/></y></x></VALUE></PROPERTIES>)");
    write ("settings_file", "repro-binary-format", "PROP\xff\xff\xff\x7f", 8);
}

void textSeeds()
{
    KorvaloAudioProcessor processor;
    const auto& parameters = processor.getParameters();
    int n = 0;

    const auto add = [&n] (int index, juce::uint8 value, const juce::String& text)
    {
        juce::MemoryOutputStream out;
        out.writeByte ((char) index);
        out.writeByte ((char) value);
        out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        write ("parameter_text", "text-" + juce::String (n++).paddedLeft ('0', 3), out.getData(), out.getDataSize());
    };

    for (int i = 0; i < parameters.size(); i += 3)
        add (i, 77, parameters[i]->getText (0.61f, 0)); // the host's own texts

    for (const auto* text : { "nan", "inf", "-inf", "1e39", "", "  ", "1,5", "-3.5 dB", "4:1", "12 ms", "0.5 s", "1.5 kHz",
                              "2k", "OFF", "max", "50 %", "Peak", "up", "On", "yes", "+-1", "0x10", "1e-50",
                              "0e400", "-0e400", "0e9999999999", "0.00000000000000000005e20" })
        for (int index : { 0, 6, 8, 9, 15, 22, 23, 24 })
            if (juce::String (text).isNotEmpty() || index == 0)
                add (index, 200, text);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: korvalo_fuzz_seeds <corpus root>\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;
    root = juce::File (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));

    stateSeeds();
    presetSeeds();
    replySeeds();
    settingsSeeds();
    textSeeds();
    return 0;
}
