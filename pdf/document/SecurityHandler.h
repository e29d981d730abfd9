// The standard security handler: checks a user or owner password against a
// document's encryption dictionary (revisions 2 to 6) and finds the file key
// and the crypt filters of its strings and streams. Its input is the
// trailer's Encrypt dictionary and first ID string, read by the
// cross-reference table.
#ifndef SECURITYHANDLER_H
#define SECURITYHANDLER_H

#include "support/gtypes.h"
#include "support/GString.h"
#include "syntax/Object.h"
#include "stream/Decrypt.h"

enum SecurityStatus {
  secOk,
  secBadPassword,
  secDamaged // the dictionary cannot be used; the reason has been reported
};

class SecurityHandler {
public:
  // Longest password of revisions 5 and 6 (UTF-8 bytes); longer ones are cut.
  static const int maxPasswordLength = 127;
  // Longest file ID hashed; IDs are 16 bytes in practice, and the bound keeps
  // the buffer size from overflowing on a forged one.
  static const int maxFileIDLength = 1 << 20;

  // Authenticates password (null: empty) as the owner's or the user's
  // against encrypt (a dictionary) and fileID (may be null); on success
  // fills crypt.
  static SecurityStatus authorize(Object *encrypt, GString *fileID, GString *password,
                                  GBool asOwner, CryptFilters *crypt);

  // Revisions 2-4: the file key of keyLength bytes for the padded user
  // password pw (at most 32 bytes used), and whether it matches U.
  static GBool makeFileKey(int revision, int keyLength, GString *ownerKey, GString *userKey,
                           int permissions, GString *fileID, GBool encryptMetadata,
                           const Guchar *pw, int pwLen, Guchar *fileKey);

  // Revision 6: the iterated hash of pw, salt (8 bytes) and udata (0 or 48
  // bytes) into hash (32 bytes).
  static void hashR6(const Guchar *pw, int pwLen, const Guchar *salt, const Guchar *udata,
                     int udataLen, Guchar *hash);
};

#endif
