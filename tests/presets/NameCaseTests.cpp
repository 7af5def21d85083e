// Letter case of names as a Windows file system sees it: the same table of cases holds for the
// system's comparison on Windows and for the shared folding elsewhere.
#include "presets/NameCase.h"

#include <gtest/gtest.h>

using namespace morlen::presets;

TEST (NameCase, NamesThatDifferOnlyInCaseAreOne)
{
    struct Case
    {
        const char* a;
        const char* b;
        bool same;
    };

    const Case cases[] {
        { "Apfel.mlpreset", "APFEL.mlpreset", true },
        { "\xc3\x84pfel", "\xc3\xa4pfel", true },                                   // Äpfel, äpfel
        { "\xc3\x89lan", "\xc3\xa9lan", true },                                     // Élan, élan
        { "\xd0\x9b\xd0\xb5\xd1\x82\xd0\xbe", "\xd0\xbb\xd0\x95\xd0\xa2\xd0\x9e", true }, // Лето, лЕТО
        { "\xce\xa9\xce\xbc\xce\xad\xce\xb3\xce\xb1", "\xcf\x89\xce\x9c\xce\x88\xce\x93\xce\x91", true }, // Ωμέγα, ωΜΈΓΑ
        { "\xc5\x81\xc3\xb3" "d\xc5\xba", "\xc5\x82\xc3\x93" "D\xc5\xb9", true },         // Łódź, łÓDŹ (pairs in Latin Extended-A)
        { "\xd5\x80\xd5\xa1\xd5\xb5", "\xd5\xb0\xd4\xb1\xd5\x85", true },           // Armenian Հայ, հԱՅ
        { "\xef\xbc\xa1\xef\xbc\xa2", "\xef\xbd\x81\xef\xbd\x82", true },           // fullwidth ＡＢ, ａｂ
        { "\xc3\xbf", "\xc5\xb8", true },                                           // ÿ, Ÿ far apart in the table
        { "\xc3\x84pfel", "Apfel", false },                                         // a different letter, not a case
        { "\xc3\xa9lan", "e\xcc\x81lan", false },                                   // composed and decomposed stay apart
        { "Stra\xc3\x9f" "e", "STRASSE", false },                                   // one letter never becomes two
        { "\xe6\x97\xa5\xe6\x9c\xac", "\xe6\x97\xa5\xe6\x9c\xac", true },           // no case at all
        { "\xe6\x97\xa5", "\xe6\x9c\xac", false },
        { "a", "ab", false },
        { "", "", true },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (equalIgnoringCase (c.a, c.b), c.same) << c.a << " / " << c.b;
        EXPECT_EQ (equalIgnoringCase (c.b, c.a), c.same) << c.b << " / " << c.a;
        EXPECT_EQ (foldCase (c.a) == foldCase (c.b), c.same) << c.a << " / " << c.b;
    }
}

TEST (NameCase, FoldingKeepsLengthsAndBytesThatAreNotText)
{
    EXPECT_EQ (foldCase ("\xc3\xa4pfel-\xd0\xbb\xd0\xb5\xd1\x82\xd0\xbe"), "\xc3\x84PFEL-\xd0\x9b\xd0\x95\xd0\xa2\xd0\x9e");
    EXPECT_EQ (foldCase ("bad\xff\xc3" "a"), "BAD\xff\xc3" "A");
    EXPECT_EQ (foldCase ("\xed\xa0\x80x"), "\xed\xa0\x80X");            // an encoded surrogate is not a letter
    EXPECT_EQ (foldCase ("\xf0\x90\x90\xa8"), "\xf0\x90\x90\xa8");      // beyond the Basic Multilingual Plane: kept
}
