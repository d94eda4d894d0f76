// CFTree: a tree of nodes, each carrying one info pointer kept alive by the context's callbacks.
// A parent retains its children; a child does not retain its parent.
#pragma once

#include "CFBase.h"

namespace CF {
class Tree;
}

typedef CF::Tree* CFTreeRef;

typedef const void* (*CFTreeRetainCallBack)(const void* info);
typedef void (*CFTreeReleaseCallBack)(const void* info);
typedef CFStringRef (*CFTreeCopyDescriptionCallBack)(const void* info);

struct CFTreeContext {
  CFIndex version;
  void* info;
  CFTreeRetainCallBack retain;
  CFTreeReleaseCallBack release;
  CFTreeCopyDescriptionCallBack copyDescription;
};

typedef void (*CFTreeApplierFunction)(const void* value, void* context);

CFTypeID CFTreeGetTypeID();
CFTreeRef CFTreeCreate(CFAllocatorRef alloc, const CFTreeContext* context);

CFTreeRef CFTreeGetParent(CFTreeRef tree);
CFTreeRef CFTreeGetNextSibling(CFTreeRef tree);
CFTreeRef CFTreeGetFirstChild(CFTreeRef tree);
CFTreeRef CFTreeFindRoot(CFTreeRef tree);
void CFTreeGetContext(CFTreeRef tree, CFTreeContext* context);
CFIndex CFTreeGetChildCount(CFTreeRef tree);
CFTreeRef CFTreeGetChildAtIndex(CFTreeRef tree, CFIndex index);
void CFTreeGetChildren(CFTreeRef tree, CFTreeRef* children);
void CFTreeApplyFunctionToChildren(CFTreeRef tree, CFTreeApplierFunction applier, void* context);

void CFTreeSetContext(CFTreeRef tree, const CFTreeContext* context);
// A child that already has a parent is not moved; remove it first.
void CFTreePrependChild(CFTreeRef tree, CFTreeRef newChild);
void CFTreeAppendChild(CFTreeRef tree, CFTreeRef newChild);
void CFTreeInsertSibling(CFTreeRef tree, CFTreeRef newSibling);
void CFTreeRemove(CFTreeRef tree);
void CFTreeRemoveAllChildren(CFTreeRef tree);
