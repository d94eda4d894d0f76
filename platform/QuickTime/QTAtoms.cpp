/*
 * Stores a container's atoms in one flat vector where each atom records its parent's number, so
 * the tree exists only through those numbers. An atom's number is its position plus one; atoms are
 * only ever appended here, which keeps a number valid until the container is disposed. Lookups by
 * index or id and the count of children share one linear scan, EachChild. The functions that hand
 * back a result through pointers clear those outputs before their checks, except for the container
 * pointer of QTNewAtomContainer.
 */
#include "QTAtoms.h"

#include <cstring>
#include <vector>

struct OpaqueQTAtomContainer {
  struct Atom {
    QTAtomType type;
    QTAtomID id;
    // kParentAtomIsContainer at the top level, otherwise an atom that was already present at
    // insertion, so a parent's number is always lower than its child's and no cycle can form.
    QTAtom parent;
    std::vector<UInt8> data;
  };
  std::vector<Atom> atoms;  // atom n is atoms[n - 1]

  // With 3 atoms, 1 to 3 are found; 0, negatives and 4 give null. The pointer goes into the
  // vector, so an insertion may invalidate it.
  Atom* Find(QTAtom atom) { return atom > 0 && size_t(atom) <= atoms.size() ? &atoms[size_t(atom) - 1] : nullptr; }
  bool IsParent(QTAtom atom) { return atom == kParentAtomIsContainer || Find(atom); }
};

namespace {
constexpr long kMaximumAtomData = 16 * 1024 * 1024;

// The children of `parent` of `type` in order, calling `visit(atom, index)` until it answers true.
template <class Visit>
QTAtom EachChild(QTAtomContainer container, QTAtom parent, QTAtomType type, Visit visit) {
  // Counts matching children only: under one parent with types A, B, A, the third atom is visited
  // for type A as atom 3, index 2.
  short index = 0;
  for (size_t i = 0; i < container->atoms.size(); ++i) {
    const auto& atom = container->atoms[i];
    if (atom.parent != parent || atom.type != type) continue;
    if (visit(QTAtom(i + 1), ++index)) return QTAtom(i + 1);
  }
  return 0;
}
}  // namespace

OSErr QTNewAtomContainer(QTAtomContainer* atomData) {
  if (!atomData) return paramErr;
  *atomData = new OpaqueQTAtomContainer;
  return noErr;
}

OSErr QTDisposeAtomContainer(QTAtomContainer atomData) {
  if (!atomData) return invalidAtomContainerErr;
  delete atomData;
  return noErr;
}

OSErr QTInsertChild(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id, short index,
                    long dataSize, const void* data, QTAtom* newAtom) {
  if (newAtom) *newAtom = 0;
  if (!container) return invalidAtomContainerErr;
  if (!container->IsParent(parentAtom)) return invalidAtomErr;
  // Size 0 with null data is accepted and makes an atom without data.
  if (dataSize < 0 || dataSize > kMaximumAtomData || (dataSize > 0 && !data)) return paramErr;
  const short count = QTCountChildrenOfType(container, parentAtom, atomType);
  // With two children of this type, 0 and 3 get through both checks and append; 1, 2 and 4 are
  // refused.
  if (index < 0 || index > count + 1) return paramErr;
  // Children keep the order of insertion; an index in the middle is not needed by any caller.
  if (index != 0 && index != count + 1) return paramErr;
  OpaqueQTAtomContainer::Atom atom{atomType, id, parentAtom, {}};
  if (dataSize > 0) atom.data.assign(static_cast<const UInt8*>(data), static_cast<const UInt8*>(data) + dataSize);
  container->atoms.push_back(std::move(atom));
  // The new atom is last, so the vector's size is its number.
  if (newAtom) *newAtom = QTAtom(container->atoms.size());
  return noErr;
}

short QTCountChildrenOfType(QTAtomContainer container, QTAtom parentAtom, QTAtomType childType) {
  if (!container) return 0;
  short count = 0;
  // Answering false each time keeps the scan going to the end.
  EachChild(container, parentAtom, childType, [&](QTAtom, short) {
    ++count;
    return false;
  });
  return count;
}

QTAtom QTFindChildByIndex(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, short index,
                          QTAtomID* id) {
  if (id) *id = 0;
  if (!container || !container->IsParent(parentAtom) || index < 1) return 0;
  // An index past the last child matches nothing and gives 0.
  const QTAtom found = EachChild(container, parentAtom, atomType, [&](QTAtom, short i) { return i == index; });
  if (found && id) *id = container->Find(found)->id;
  return found;
}

QTAtom QTFindChildByID(QTAtomContainer container, QTAtom parentAtom, QTAtomType atomType, QTAtomID id,
                       short* index) {
  if (index) *index = 0;
  if (!container || !container->IsParent(parentAtom)) return 0;
  short foundIndex = 0;
  // Where siblings of one type share an id, the one inserted first is found.
  const QTAtom found = EachChild(container, parentAtom, atomType, [&](QTAtom atom, short i) {
    foundIndex = i;
    return container->Find(atom)->id == id;
  });
  // After a failed search foundIndex still holds the last child visited, so it is passed on only
  // for a match.
  if (found && index) *index = foundIndex;
  return found;
}

OSErr QTGetAtomDataPtr(QTAtomContainer container, QTAtom atom, long* dataSize, Ptr* atomData) {
  if (dataSize) *dataSize = 0;
  if (atomData) *atomData = nullptr;
  if (!container) return invalidAtomContainerErr;
  OpaqueQTAtomContainer::Atom* found = container->Find(atom);
  if (!found) return invalidAtomErr;
  if (dataSize) *dataSize = long(found->data.size());
  // An atom without data answers null with size 0 and still noErr.
  if (atomData) *atomData = found->data.empty() ? nullptr : reinterpret_cast<Ptr>(found->data.data());
  return noErr;
}

OSErr QTCopyAtomDataToPtr(QTAtomContainer container, QTAtom atom, Boolean sizeOrLessOK, long maxSize, void* dataPtr,
                          long* actualSize) {
  if (actualSize) *actualSize = 0;
  if (!container) return invalidAtomContainerErr;
  OpaqueQTAtomContainer::Atom* found = container->Find(atom);
  if (!found) return invalidAtomErr;
  if (maxSize < 0 || (maxSize > 0 && !dataPtr)) return paramErr;
  const long size = long(found->data.size());
  // A 10-byte atom with maxSize 4 is refused, or with sizeOrLessOK gives its first 4 bytes and an
  // actualSize of 4, not 10.
  if (size > maxSize && !sizeOrLessOK) return paramErr;
  const long copied = size < maxSize ? size : maxSize;
  if (copied > 0) std::memcpy(dataPtr, found->data.data(), size_t(copied));
  if (actualSize) *actualSize = copied;
  return noErr;
}

OSErr QTSetAtomData(QTAtomContainer container, QTAtom atom, long dataSize, const void* atomData) {
  if (!container) return invalidAtomContainerErr;
  OpaqueQTAtomContainer::Atom* found = container->Find(atom);
  if (!found) return invalidAtomErr;
  if (dataSize < 0 || dataSize > kMaximumAtomData || (dataSize > 0 && !atomData)) return paramErr;
  // The new data may come from the atom itself (a pointer from QTGetAtomDataPtr).
  std::vector<UInt8> data(static_cast<const UInt8*>(atomData), static_cast<const UInt8*>(atomData) + dataSize);
  // The copy is complete before the swap, and the old bytes are freed only on return; pointers got
  // earlier from QTGetAtomDataPtr end here.
  found->data.swap(data);
  return noErr;
}
