/** @file
 * A header with one public function left undocumented; the reference build
 * must refuse it. */
#ifndef TESTS_PACKAGING_UNDOCUMENTED_NAME_H
#define TESTS_PACKAGING_UNDOCUMENTED_NAME_H

int UndocumentedHostCall(int value);

#endif
