// The colours of the whole interface, shared by the kit, the editor and the spectrum display.
#pragma once

#include <juce_graphics/juce_graphics.h>

/** 32-bit ARGB values, alpha in the top byte; wrap them in juce::Colour where a colour is drawn. */
namespace atrium5::glass::palette
{

constexpr juce::uint32 ink              = 0xff0b0d11;
constexpr juce::uint32 edge             = 0xff272c35;
constexpr juce::uint32 textMuted        = 0xff79818c;
constexpr juce::uint32 accent           = 0xffff4a2b;
constexpr juce::uint32 meterLow         = 0xff23384f;
constexpr juce::uint32 meterHold        = 0xffc6d6e4;
constexpr juce::uint32 surface          = 0xff1b1f26;
constexpr juce::uint32 surfaceRaised    = 0xff242933;
constexpr juce::uint32 textBright       = 0xfff2f5f8;
constexpr juce::uint32 text             = 0xffc4cad3;
constexpr juce::uint32 textFaint        = 0xff4e555f;
constexpr juce::uint32 sheet            = 0xff14161c;
constexpr juce::uint32 track            = 0xff10141a;
constexpr juce::uint32 rule             = 0xff1a1e25;
constexpr juce::uint32 windowBackground = 0xff050608;
constexpr juce::uint32 white            = 0xffffffff; // only ever drawn with a reduced alpha
constexpr juce::uint32 black            = 0xff000000; // only ever drawn with a reduced alpha
constexpr juce::uint32 clear            = 0x00000000;

} // namespace atrium5::glass::palette
