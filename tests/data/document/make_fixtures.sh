#!/bin/sh
# Remakes the document-layer fixtures in this directory (run it here).
# Needs enscript, ghostscript and qpdf; the files are committed, so tests
# never run this.
set -e
enscript -q -B -p three-pages.ps three-pages.txt
# A real PDF 1.3 file as ghostscript writes it (Flate-compressed streams).
ps2pdf -dCompatibilityLevel=1.3 three-pages.ps gs13.pdf
rm -f three-pages.ps
# The same document rewritten by qpdf with every stream uncompressed.
qpdf --object-streams=disable --stream-data=uncompress --force-version=1.3 gs13.pdf qpdf13.pdf
# 40-bit RC4 (revision 2): empty user password, a user password, and one of
# 40 characters (of which only the first 32 count).
qpdf --allow-weak-crypto --compress-streams=n --encrypt "" owner 40 -- qpdf13.pdf enc-empty.pdf
qpdf --allow-weak-crypto --compress-streams=n --encrypt user-secret owner-secret 40 -- qpdf13.pdf enc-user.pdf
qpdf --allow-weak-crypto --compress-streams=n --encrypt 'a-forty-character-user-password-is-cut!!' owner 40 -- \
  qpdf13.pdf enc-long.pdf
# Cross-reference and object streams (fuzz seeds; the tests make their own
# such files with qpdf at run time).
qpdf --object-streams=generate qpdf13.pdf objstm.pdf
qpdf --object-streams=generate --linearize gs13.pdf objstm-linearized.pdf
