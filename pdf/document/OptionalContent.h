// Optional content: which of the document's content groups (layers) a viewer
// shows when it opens the file, read from the catalog's OCProperties default
// configuration, and whether a group or membership dictionary that marks
// content (a BDC /OC section, a form's or annotation's OC entry) is hidden.
#ifndef OPTIONALCONTENT_H
#define OPTIONALCONTENT_H

#include <vector>
#include "syntax/Object.h"

class OptionalContent {
public:
  // Nesting of a membership dictionary's visibility expression followed;
  // deeper expressions count as visible.
  static const int maxExpressionDepth = 32;
  // Terms of one visibility expression looked at (shared sub-expressions
  // count at each use); the rest count as visible.
  static const int maxExpressionTerms = 1024;

  // From the catalog's OCProperties entry (null or anything else: every
  // group is shown).
  explicit OptionalContent(Object *ocProperties);

  // Whether content marked with oc (the entry as found, not resolved: a
  // reference to a group or a membership dictionary, or a dictionary) is
  // hidden. Anything that is neither a known group nor a membership
  // dictionary is shown.
  GBool isHidden(Object *oc);

private:
  // Whether the group with this reference is shown.
  GBool groupOn(Ref ref);
  // A membership dictionary's visibility.
  GBool membershipOn(Object *dict);
  // A visibility expression (an array of /And, /Or or /Not and operands).
  GBool expressionOn(Object *expr, int depth, int *budget);

  // Sorted; the groups whose state is not the base state.
  std::vector<Ref> flipped;
  GBool baseOn;
};

#endif
