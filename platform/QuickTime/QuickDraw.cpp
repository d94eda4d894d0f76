/*
 * Arithmetic on rectangles whose right and bottom edges lie outside them. EmptyRect sets the
 * common rule for emptiness, which InsetRect and SectRect use to turn an empty result into all
 * zeros. Null arguments do nothing or answer false, though EmptyRect counts null as empty.
 */
#include "QuickDraw.h"

#include <algorithm>

void SetRect(Rect* r, short left, short top, short right, short bottom) {
  // The arguments run left, top, right, bottom, but the struct starts with top.
  if (r) *r = Rect{top, left, bottom, right};
}
void MacSetRect(Rect* r, short left, short top, short right, short bottom) { SetRect(r, left, top, right, bottom); }

void OffsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right + dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom + dv);
}

void InsetRect(Rect* r, short dh, short dv) {
  if (!r) return;
  r->left = SInt16(r->left + dh);
  r->right = SInt16(r->right - dh);
  r->top = SInt16(r->top + dv);
  r->bottom = SInt16(r->bottom - dv);
  // Insetting {0, 0, 10, 10} by 5 gives {5, 5, 5, 5}, which becomes zeros.
  if (EmptyRect(r)) *r = Rect{};
}

Boolean EmptyRect(const Rect* r) { return !r || r->bottom <= r->top || r->right <= r->left; }

Boolean EqualRect(const Rect* a, const Rect* b) {
  return a && b && a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

Boolean SectRect(const Rect* a, const Rect* b, Rect* result) {
  if (!a || !b || !result) return false;
  // Built apart from the result, which may therefore be a or b itself.
  const Rect s{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
               std::min(a->right, b->right)};
  *result = EmptyRect(&s) ? Rect{} : s;
  return !EmptyRect(&s);
}

void UnionRect(const Rect* a, const Rect* b, Rect* result) {
  if (!a || !b || !result) return;
  *result = Rect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                 std::max(a->right, b->right)};
}

Boolean PtInRect(Point p, const Rect* r) { return r && p.v >= r->top && p.v < r->bottom && p.h >= r->left && p.h < r->right; }
