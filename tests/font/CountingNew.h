// CountingNew: counts every operator new of the program between start and stop, whichever
// thread makes it. Linking CountingNew.cpp replaces the global allocation functions.
//
//     startCountingAllocations();
//     font.drawText(1, 1, "Vertex Count: 24");
//     long made = stopCountingAllocations();
#ifndef FONT_TEST_COUNTING_NEW_H
#define FONT_TEST_COUNTING_NEW_H

void startCountingAllocations();
long stopCountingAllocations(); // the allocations since the start

#endif // FONT_TEST_COUNTING_NEW_H
