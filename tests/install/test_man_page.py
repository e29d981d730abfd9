"""The installed manual pages: groff reads them without a warning, and every
option of the installed program's usage text is in its page, with the same
words (quarlow-batch's: every option of its --help).
"""

import os
import re
import shutil
import subprocess
import sys
import unittest

INSTALLED = os.environ.get("QUARLOW_INSTALLED", "")
PREFIX = "/usr/local"
PAGE = os.path.join(INSTALLED + PREFIX, "share", "man", "man1", "quarlow.1")
BATCH_PAGE = os.path.join(INSTALLED + PREFIX, "share", "man", "man1", "quarlow-batch.1")
QUARLOW = os.path.join(INSTALLED + PREFIX, "bin", "quarlow")
BATCH = os.path.join(INSTALLED + PREFIX, "bin", "quarlow-batch")
SKIP = 77


def usage_options():
    """(option as listed, its description) for each line of the usage text."""
    r = subprocess.run([QUARLOW, "-h"], capture_output=True, text=True)
    options = []
    for line in r.stderr.splitlines():
        m = re.match(r"^  (-\S+(?: <\w+>)?)\s+: (.*)$", line)
        if m:
            options.append((m.group(1), m.group(2)))
    return options


def rendered(page=PAGE):
    # Wide lines and no hyphenation, so that no phrase breaks inside.
    r = subprocess.run(["groff", "-man", "-Tascii", "-P-cbou", "-rHY=0", "-rLL=300n", page],
                       capture_output=True, text=True)
    return r.stdout


class ManPageTest(unittest.TestCase):
    def test_groff_reports_no_warning(self):
        for page in (PAGE, BATCH_PAGE):
            r = subprocess.run(["groff", "-man", "-ww", "-z", page], capture_output=True,
                               text=True)
            self.assertEqual((r.returncode, r.stderr), (0, ""), page)

    def test_batch_page_names_every_option(self):
        r = subprocess.run([BATCH, "--help"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        options = set(re.findall(r"(?m)^\s+(-{1,2}[a-z][-a-z0-9]*)", r.stdout))
        self.assertGreaterEqual(len(options), 15)  # the parse found the lines
        text = " ".join(rendered(BATCH_PAGE).split())
        for opt in sorted(options - {"-h"}):
            self.assertRegex(text, r"(^|[ ,(])" + re.escape(opt) + r"($|[ ,)])", opt)
        for heading in ["SYNOPSIS", "OPTIONS", "MANIFEST", "EXIT STATUS", "EXAMPLES"]:
            self.assertRegex(rendered(BATCH_PAGE), r"(?m)^" + heading + "$")

    def test_every_usage_option_is_described(self):
        options = usage_options()
        self.assertGreaterEqual(len(options), 10)  # the parse found the lines
        text = rendered()
        flat = " ".join(text.split())
        starts = {line.strip() for line in text.splitlines()}
        for opt, meaning in options:
            # The option heads its entry, then the usage text's words follow.
            self.assertTrue(any(s == opt or s.startswith(opt + " ") for s in starts), opt)
            self.assertIn(opt + " " + meaning, flat)

    def test_sections(self):
        text = rendered()
        for heading in ["SYNOPSIS", "OPTIONS", "CHARACTER SETS", "EXIT STATUS", "FILES",
                        "LIMITS", "EXAMPLES"]:
            self.assertRegex(text, r"(?m)^" + heading + "$")
        self.assertIn("quarlow -f 3 -l 5 report.pdf -", text)
        self.assertIn("-upw", text.split("EXAMPLES", 1)[1])
        self.assertIn("| quarlow - - |", text)
        self.assertIn(".tamselrc", text)


if __name__ == "__main__":
    if not shutil.which("groff"):
        print("groff is not installed: skipped")
        sys.exit(SKIP)
    if not os.path.isfile(PAGE):
        sys.exit("no installed manual page at " + PAGE)
    unittest.main()
