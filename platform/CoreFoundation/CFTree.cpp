/*
 * Keeps trees of reference-counted nodes. The C calls turn their CFTreeRef into a Tree with
 * AsTree, do nothing or return null or 0 when that gives null, and leave the links to the class. A
 * parent holds one reference to each child, and the child holds a plain pointer back and its own
 * position; Insert, Remove and RemoveAllChildren must keep the list, the pointer and the position
 * in step. Insert checks nothing itself, so the calls that add a node ask CanAdopt first.
 */
#include "CFTree.h"

#include "CFRuntime.h"

#include <vector>

namespace CF {

class Tree final : public Object {
public:
  static CFTypeID Type() {
    static const CFTypeID type = RegisterType("CFTree");
    return type;
  }
  explicit Tree(const CFTreeContext* context) : Object(Type()) { SetContext(context); }
  ~Tree() override {
    // Children held elsewhere outlive this node, so their parent pointers must be cleared before
    // it goes.
    RemoveAllChildren();
    if (mContext.release) mContext.release(mContext.info);
  }

  const CFTreeContext& Context() const { return mContext; }
  void SetContext(const CFTreeContext* context) {
    // The new info is retained before the old one is released, so setting the same info again
    // cannot free it in between. In the constructor the old context is still empty and nothing is
    // released.
    const CFTreeContext old = mContext;
    mContext = context ? *context : CFTreeContext{};
    if (mContext.retain && mContext.info) mContext.info = const_cast<void*>(mContext.retain(mContext.info));
    if (old.release) old.release(old.info);
  }

  Tree* Parent() const { return mParent; }
  const std::vector<Tree*>& Children() const { return mChildren; }
  Tree* NextSibling() const {
    // The parent has to be tested, as a node without one has index 0 just like a first child.
    if (!mParent) return nullptr;
    const auto& siblings = mParent->mChildren;
    return mIndex + 1 < siblings.size() ? siblings[mIndex + 1] : nullptr;
  }

  // `index` may run from 0 to the number of children. The parent takes a reference of its own; the
  // caller keeps the one it holds and must still release it.
  void Insert(size_t index, Tree* child) {
    child->Retain();
    child->mParent = this;
    mChildren.insert(mChildren.begin() + std::ptrdiff_t(index), child);
    Renumber(index);
  }
  void Remove(Tree* child) {
    mChildren.erase(mChildren.begin() + std::ptrdiff_t(child->mIndex));
    // Starts at the gap, so it has to run before mIndex is cleared: removing index 1 of 4 moves
    // the nodes at 2 and 3 to 1 and 2.
    Renumber(child->mIndex);
    child->mParent = nullptr;
    child->mIndex = 0;
    // Comes last, because it may destroy the child.
    child->Release();
  }
  void RemoveAllChildren() {
    std::vector<Tree*> children;
    // The list is emptied before the first Release, so a release callback that looks at this tree
    // finds no half-removed children.
    children.swap(mChildren);
    for (Tree* child : children) {
      child->mParent = nullptr;
      child->mIndex = 0;
      child->Release();
    }
  }
  size_t Index() const { return mIndex; }

  std::string Description() const override {
    std::string text = "<CFTree children " + std::to_string(mChildren.size());
    if (mContext.copyDescription) {
      CFStringRef d = mContext.copyDescription(mContext.info);
      text += " ";
      text += d ? AsObject(d)->Description() : "(null)";
      CFRelease(d);
    }
    return text + ">";
  }

private:
  // Children know their index so that walking siblings stays linear.
  void Renumber(size_t from) {
    for (size_t i = from; i < mChildren.size(); ++i) mChildren[i]->mIndex = i;
  }

  CFTreeContext mContext{};
  Tree* mParent = nullptr;
  size_t mIndex = 0;
  std::vector<Tree*> mChildren;
};

namespace {
Tree* AsTree(CFTreeRef ref) { return const_cast<Tree*>(Cast<Tree>(ref, Tree::Type())); }
}  // namespace
}  // namespace CF

CFTypeID CFTreeGetTypeID() { return CF::Tree::Type(); }

CFTreeRef CFTreeCreate(CFAllocatorRef, const CFTreeContext* context) { return new CF::Tree(context); }

CFTreeRef CFTreeGetParent(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  return t ? t->Parent() : nullptr;
}

CFTreeRef CFTreeGetNextSibling(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  return t ? t->NextSibling() : nullptr;
}

CFTreeRef CFTreeGetFirstChild(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  return t && !t->Children().empty() ? t->Children().front() : nullptr;
}

CFTreeRef CFTreeFindRoot(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  while (t && t->Parent()) t = t->Parent();
  return t;
}

void CFTreeGetContext(CFTreeRef tree, CFTreeContext* context) {
  auto* t = CF::AsTree(tree);
  // The struct is copied without calling `retain`, so its info pointer is only borrowed from the
  // tree.
  if (t && context) *context = t->Context();
}

CFIndex CFTreeGetChildCount(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  return t ? CFIndex(t->Children().size()) : 0;
}

CFTreeRef CFTreeGetChildAtIndex(CFTreeRef tree, CFIndex index) {
  auto* t = CF::AsTree(tree);
  return t && index >= 0 && size_t(index) < t->Children().size() ? t->Children()[size_t(index)] : nullptr;
}

// The array must have room for CFTreeGetChildCount entries, since its size is not passed. The
// references stored in it are not retained.
void CFTreeGetChildren(CFTreeRef tree, CFTreeRef* children) {
  auto* t = CF::AsTree(tree);
  if (!t || !children) return;
  for (CF::Tree* child : t->Children()) *children++ = child;
}

void CFTreeApplyFunctionToChildren(CFTreeRef tree, CFTreeApplierFunction applier, void* context) {
  auto* t = CF::AsTree(tree);
  if (!t || !applier) return;
  const std::vector<CF::Tree*> children = t->Children();  // the applier may change the tree
  for (CF::Tree* child : children) applier(child, context);
}

void CFTreeSetContext(CFTreeRef tree, const CFTreeContext* context) {
  if (auto* t = CF::AsTree(tree)) t->SetContext(context);
}

namespace {
// A child may join a tree only when it has no parent and is not an ancestor of (or equal to) the tree.
bool CanAdopt(CF::Tree* tree, CF::Tree* child) {
  if (!tree || !child || child->Parent()) return false;
  // Starts at the tree itself, so a node cannot be added to itself. A cycle would make
  // CFTreeFindRoot loop for ever.
  for (CF::Tree* t = tree; t; t = t->Parent())
    if (t == child) return false;
  return true;
}
}  // namespace

void CFTreePrependChild(CFTreeRef tree, CFTreeRef newChild) {
  auto* t = CF::AsTree(tree);
  auto* c = CF::AsTree(newChild);
  if (CanAdopt(t, c)) t->Insert(0, c);
}

void CFTreeAppendChild(CFTreeRef tree, CFTreeRef newChild) {
  auto* t = CF::AsTree(tree);
  auto* c = CF::AsTree(newChild);
  if (CanAdopt(t, c)) t->Insert(t->Children().size(), c);
}

void CFTreeInsertSibling(CFTreeRef tree, CFTreeRef newSibling) {
  auto* t = CF::AsTree(tree);
  auto* s = CF::AsTree(newSibling);
  // The parent does the inserting, one place after this node; a root has no parent, so nothing
  // happens.
  if (t && t->Parent() && CanAdopt(t->Parent(), s)) t->Parent()->Insert(t->Index() + 1, s);
}

void CFTreeRemove(CFTreeRef tree) {
  auto* t = CF::AsTree(tree);
  // This may drop the last reference to the node, so a caller who wants to move it elsewhere must
  // retain it first.
  if (t && t->Parent()) t->Parent()->Remove(t);
}

void CFTreeRemoveAllChildren(CFTreeRef tree) {
  if (auto* t = CF::AsTree(tree)) t->RemoveAllChildren();
}
