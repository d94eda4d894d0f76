// QuickTime atom containers: a tree of typed atoms, each with an id and either data or children.
// Atoms are numbers that stay valid while the container lives; a number that is no atom of the
// container is refused. Data is stored as given (callers keep big-endian records big-endian).
#pragma once

#include "MacMemory.h"

#include <CarbonCore/MacErrors.h>

typedef struct OpaqueQTAtomContainer* QTAtomContainer;
typedef long QTAtom;
typedef long QTAtomType;
typedef long QTAtomID;

enum : QTAtom { kParentAtomIsContainer = 0 };

enum : OSErr {
  cannotFindAtomErr = -2002,
  invalidAtomErr = -2004,
  invalidAtomContainerErr = -2005,
};

OSErr QTNewAtomContainer(QTAtomContainer* atomData);
OSErr QTDisposeAtomContainer(QTAtomContainer atomData);
// Adds a child of `parent` (index 0 or count + 1 appends); `data` may be null for an atom that will
// hold children.
OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id, short index,
                    long dataSize, const void* data, QTAtom* newAtom);
short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType);
// 1-based index among the children of that type; 0 when there is none.
QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, short index,
                          QTAtomID* id);
QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                       short* index);
// The atom's data where it lies; valid until the container changes.
OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize, Ptr* atomData);
// Copies at most maxSize bytes; a larger atom is refused unless sizeOrLessOK.
OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK, long maxSize, void* dataPtr,
                          long* actualSize);
OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void* atomData);
