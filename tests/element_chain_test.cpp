// Showing and hiding elements along a chain.
#include <gtest/gtest.h>

#include "element_chain.h"

namespace {

// root -> a -> b, and the root's second child `side`, off the chain.
struct Chain {
  // A Chain holds pointers into itself, so each test builds one in place and never copies it; a
  // copy would still point at the original's elements. Each next_elements list ends with nullptr.
  StaticImageElement b{.header = {.kind = STATIC_IMAGE, .image_flags = 0x1}};
  Element* after_a[2] = {&b.header, nullptr};
  StaticImageElement a{.header = {.kind = STATIC_IMAGE, .next_elements = after_a, .image_flags = 0x3}};
  StaticImageElement side{.header = {.kind = STATIC_IMAGE, .image_flags = 0x2}};
  Element* after_root[3] = {&a.header, &side.header, nullptr};
  StaticImageElement root{.header = {.kind = STATIC_IMAGE, .next_elements = after_root, .image_flags = 0x1}};
};

// Only the first entry of each next list is followed, so side, the root's second entry, is never
// reached. Positions past b give null, including 0xFFFFFFFF, and a null start gives null.
TEST(ElementChain, PositionsCountFromTheStartAndFollowOnlyFirstEntries) {
  Chain chain;
  EXPECT_EQ(element_at(&chain.root.header, 0), &chain.root.header);
  EXPECT_EQ(element_at(&chain.root.header, 1), &chain.a.header);
  EXPECT_EQ(element_at(&chain.root.header, 2), &chain.b.header);
  EXPECT_EQ(element_at(&chain.root.header, 3), nullptr);
  EXPECT_EQ(element_at(&chain.root.header, 0xFFFFFFFFu), nullptr);
  EXPECT_EQ(element_at(nullptr, 0), nullptr);
  for (std::uint32_t n = 0; n < 4; ++n) EXPECT_NE(element_at(&chain.root.header, n), &chain.side.header);
}

// A next list whose first entry is null ends the chain at lone.
TEST(ElementChain, EmptyNextListEndsTheChain) {
  Element* empty[] = {nullptr};
  StaticImageElement lone{.header = {.kind = STATIC_IMAGE, .next_elements = empty}};
  EXPECT_EQ(element_at(&lone.header, 1), nullptr);
}

// set ORs the mask into one element and clear removes it. Both leave bits outside the mask alone,
// and both are no-ops when repeated.
TEST(ElementChain, SetAndClearChangeOnlyTheMaskOfOneElement) {
  Chain chain;
  set_image_flags(&chain.root.header, 1, FLAG_HIDDEN);
  EXPECT_EQ(chain.a.header.image_flags, 0x3u | FLAG_HIDDEN);
  EXPECT_EQ(chain.root.header.image_flags, 0x1u);
  EXPECT_EQ(chain.b.header.image_flags, 0x1u);
  EXPECT_EQ(chain.side.header.image_flags, 0x2u);

  set_image_flags(&chain.root.header, 1, FLAG_HIDDEN);  // already set
  EXPECT_EQ(chain.a.header.image_flags, 0x3u | FLAG_HIDDEN);

  clear_image_flags(&chain.root.header, 1, FLAG_HIDDEN);
  EXPECT_EQ(chain.a.header.image_flags, 0x3u);
  clear_image_flags(&chain.root.header, 1, FLAG_HIDDEN);  // already clear
  EXPECT_EQ(chain.a.header.image_flags, 0x3u);

  set_image_flags(&chain.root.header, 0, FLAG_LIT);  // n = 0: the start itself
  EXPECT_EQ(chain.root.header.image_flags, 0x1u | FLAG_LIT);
}

// Positions past the end change nothing, even with an all-bits mask.
TEST(ElementChain, PositionBeyondTheEndChangesNothing) {
  Chain chain;
  set_image_flags(&chain.root.header, 3, FLAG_HIDDEN);
  clear_image_flags(&chain.root.header, 7, 0xFFFFFFFFu);
  EXPECT_EQ(chain.root.header.image_flags, 0x1u);
  EXPECT_EQ(chain.a.header.image_flags, 0x3u);
  EXPECT_EQ(chain.b.header.image_flags, 0x1u);
  EXPECT_EQ(chain.side.header.image_flags, 0x2u);
}

// Each at() call must agree with a fresh element_at from the root, whatever positions were asked
// for before.
TEST(ElementChain, OneWalkFindsWhatEachLookupFromTheStartFinds) {
  Chain chain;
  // Rising, repeated, past the end and back, back to the start, and a jump
  // from beyond the end to a position inside the chain.
  const std::uint32_t lookups[] = {0, 1, 1, 2, 5, 3, 1, 0, 2, 7, 2, 0xFFFFFFFFu, 1};
  ElementChain walk(&chain.root.header);
  for (std::uint32_t n : lookups) {
    EXPECT_EQ(walk.at(n), element_at(&chain.root.header, n)) << "position " << n;
  }
  ElementChain from_nothing(nullptr);
  EXPECT_EQ(from_nothing.at(0), nullptr);
  EXPECT_EQ(from_nothing.at(2), nullptr);
}

// The same operations run on two separate chains, and the final flags must match. b gains
// FLAG_HIDDEN, and a loses bit 0x1 (0x3 becomes 0x2).
TEST(ElementChain, WalkSetsAndClearsAsTheSingleCallsDo) {
  Chain walked;
  Chain single;
  ElementChain walk(&walked.root.header);
  walk.set_image_flags(2, FLAG_HIDDEN);
  walk.clear_image_flags(1, 0x1);
  walk.set_image_flags(0, FLAG_LIT);     // back to the start
  walk.set_image_flags(4, FLAG_HIDDEN);  // past the end: nothing
  set_image_flags(&single.root.header, 2, FLAG_HIDDEN);
  clear_image_flags(&single.root.header, 1, 0x1);
  set_image_flags(&single.root.header, 0, FLAG_LIT);
  set_image_flags(&single.root.header, 4, FLAG_HIDDEN);
  EXPECT_EQ(walked.root.header.image_flags, single.root.header.image_flags);
  EXPECT_EQ(walked.a.header.image_flags, single.a.header.image_flags);
  EXPECT_EQ(walked.b.header.image_flags, single.b.header.image_flags);
  EXPECT_EQ(walked.side.header.image_flags, single.side.header.image_flags);
  EXPECT_EQ(walked.b.header.image_flags, 0x1u | FLAG_HIDDEN);
  EXPECT_EQ(walked.a.header.image_flags, 0x2u);
}

// Every position, within the elements found at the start and beyond them,
// on a chain shorter and longer than those, from nothing, and past an empty
// next list.
template <std::uint32_t Length>
void expect_chain_elements_find_what_element_at_finds(Element* start) {
  // The object is const, so at() must be callable on a const ChainElements.
  const ChainElements<Length> chain(start);
  for (std::uint32_t n : {0u, 1u, 2u, 3u, 4u, 6u, 0xFFFFFFFFu}) {
    EXPECT_EQ(chain.at(n), element_at(start, n)) << "length " << Length << ", position " << n;
  }
}

TEST(ChainElements, FindWhatEachLookupFromTheStartFinds) {
  Chain chain;
  Element* empty[] = {nullptr};
  StaticImageElement lone{.header = {.kind = STATIC_IMAGE, .next_elements = empty}};
  // The starts give chains of three, two, one and no elements. With lengths 1, 2, 3 and 5, a chain
  // can be shorter than, equal to or longer than Length.
  for (Element* start : {&chain.root.header, &chain.a.header, &lone.header, static_cast<Element*>(nullptr)}) {
    expect_chain_elements_find_what_element_at_finds<1>(start);
    expect_chain_elements_find_what_element_at_finds<2>(start);
    expect_chain_elements_find_what_element_at_finds<3>(start);
    expect_chain_elements_find_what_element_at_finds<5>(start);
  }
}

// set and clear are called on a const object, so the flags change in the elements themselves. With
// Length 2 only root and a are held, yet position 2 still reaches b.
TEST(ChainElements, SetAndClearAsTheSingleCallsDo) {
  Chain found;
  Chain single;
  const ChainElements<2> chain(&found.root.header);
  chain.set_image_flags(2, FLAG_HIDDEN);  // beyond the elements found
  chain.clear_image_flags(1, 0x1);
  chain.set_image_flags(0, FLAG_LIT);
  chain.set_image_flags(4, FLAG_HIDDEN);  // past the end: nothing
  set_image_flags(&single.root.header, 2, FLAG_HIDDEN);
  clear_image_flags(&single.root.header, 1, 0x1);
  set_image_flags(&single.root.header, 0, FLAG_LIT);
  EXPECT_EQ(found.root.header.image_flags, single.root.header.image_flags);
  EXPECT_EQ(found.a.header.image_flags, single.a.header.image_flags);
  EXPECT_EQ(found.b.header.image_flags, single.b.header.image_flags);
  EXPECT_EQ(found.side.header.image_flags, single.side.header.image_flags);
  EXPECT_EQ(found.b.header.image_flags, 0x1u | FLAG_HIDDEN);
  EXPECT_EQ(found.a.header.image_flags, 0x2u);
}

}  // namespace
