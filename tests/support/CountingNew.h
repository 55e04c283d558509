// CountingNew.h: counts the program's C++ allocations, so that a test or a
// benchmark can show that a code path makes none.
//
//     const long before = allocationCount();
//     frame(0.0);
//     EXPECT_EQ(allocationCount() - before, 0);
//
//     failAllocation(3); // the third allocation from here fails
//
// Linking CountingNew.cpp replaces the global operator new and delete of the
// whole program (the replacements sit in their own file so that the compiler
// never sees them inlined beside a new-expression).
#ifndef VIEWER_TESTS_COUNTING_NEW_H
#define VIEWER_TESTS_COUNTING_NEW_H

long allocationCount();

// Makes the n-th allocation from now fail (null from the nothrow forms, std::bad_alloc from the
// others) and the ones after it succeed again; 0 takes a pending failure back.
void failAllocation(long n);

#endif
