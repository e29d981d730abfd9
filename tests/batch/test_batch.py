"""quarlow-batch as installed, on a local cluster of two workers, over
documents written by make_batch_fixtures: good ones in a tree, damaged ones,
an unreadable one, one with a wrong password and one the time limit stops.
"""

import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

INSTALLED = os.environ.get("QUARLOW_INSTALLED", "")
SOURCE = os.environ.get("QUARLOW_SOURCE_DIR", "")
FIXTURES = os.environ.get("QUARLOW_FIXTURES", "")
SANITIZED = os.environ.get("QUARLOW_SANITIZED") == "1"
BIN = os.path.join(INSTALLED + "/usr/local", "bin")
BATCH = os.path.join(BIN, "quarlow-batch")
QUARLOW = os.path.join(BIN, "quarlow")
ENCRYPTED = os.path.join(SOURCE, "tests", "data", "document", "enc-user.pdf")
SKIP = 77
# Far above what a small document takes even in the sanitizer build, far
# below what the slow one needs.
TIME_LIMIT = "3"


def make(kind, *args):
    subprocess.run([FIXTURES, kind] + list(args), check=True)


def run_batch(args, **kw):
    # The sanitizer runtime reserves more address space than any sane limit.
    limits = ["--memory-limit", "0"] if SANITIZED else []
    return subprocess.run([BATCH, "--workers", "2", "--time-limit", TIME_LIMIT] + limits + args,
                          capture_output=True, text=True, timeout=300, **kw)


def manifest(outdir):
    with open(os.path.join(outdir, "manifest.jsonl"), encoding="utf-8") as f:
        return [json.loads(line) for line in f]


def by_output(entries):
    table = {}
    for rec in entries:
        assert rec["output"] not in table, "two entries for " + rec["output"]
        table[rec["output"]] = rec
    return table


def leftovers(outdir):
    return [os.path.join(d, n) for d, _, names in os.walk(outdir) for n in names
            if n.endswith(".part")]


class BatchTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="quarlow-batch-test")
        good = os.path.join(cls.tmp, "in", "good")
        bad = os.path.join(cls.tmp, "in", "bad")
        os.makedirs(os.path.join(good, "sub", "deeper"))
        os.makedirs(bad)
        make("small", good, "3")
        make("small", os.path.join(good, "sub"), "2")
        make("small", os.path.join(good, "sub", "deeper"), "1")
        os.rename(os.path.join(good, "sub", "doc0001.pdf"), os.path.join(good, "sub", "Upper.PDF"))
        make("damaged", os.path.join(good, "damaged.pdf"))
        with open(os.path.join(good, "notes.txt"), "w") as f:
            f.write("not a document\n")
        with open(os.path.join(bad, "junk.pdf"), "w") as f:
            f.write("this is no PDF file\n")
        os.symlink("nowhere.pdf", os.path.join(bad, "gone.pdf"))
        shutil.copy(ENCRYPTED, os.path.join(bad, "locked.pdf"))
        shutil.copy(ENCRYPTED, os.path.join(good, "open.pdf"))
        make("slow", os.path.join(bad, "slow.pdf"))
        cls.passwords = os.path.join(cls.tmp, "passwords.tsv")
        with open(cls.passwords, "w") as f:
            f.write("# path\tuser password\n")
            f.write("locked.pdf\twrong-secret\n")
            f.write("open.pdf\tuser-secret\n")
        cls.good, cls.bad = good, bad

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def outdir(self, name):
        return os.path.join(self.tmp, "out-" + name)

    def expected_text(self, path, *opts):
        r = subprocess.run([QUARLOW] + list(opts) + [path, "-"], capture_output=True)
        return r.stdout

    def test_manifest_says_what_happened(self):
        out = self.outdir("all")
        r = run_batch(["--passwords", self.passwords, os.path.join(self.tmp, "in"), "-o", out])
        self.assertEqual(r.returncode, 2, r.stderr)
        entries = by_output(manifest(out))
        good_names = ["good/doc0000.txt", "good/doc0001.txt", "good/doc0002.txt",
                      "good/sub/doc0000.txt", "good/sub/Upper.txt",
                      "good/sub/deeper/doc0000.txt", "good/damaged.txt", "good/open.txt"]
        bad_names = ["bad/junk.txt", "bad/gone.txt", "bad/locked.txt", "bad/slow.txt"]
        self.assertEqual(sorted(entries), sorted(good_names + bad_names))
        for name in good_names:
            rec = entries[name]
            self.assertEqual((rec["status"], rec["exit"]), ("ok", 0), rec)
            src = os.path.join(self.tmp, "in", name[:-4] + (".PDF" if "Upper" in name else ".pdf"))
            self.assertEqual(rec["input"], src)
            with open(os.path.join(out, name), "rb") as f:
                text = f.read()
            opts = ["-upw", "user-secret"] if "open" in name else []
            self.assertEqual(text, self.expected_text(src, *opts), name)
            self.assertEqual(rec["bytes"], len(text))
            self.assertEqual(rec["pages"], text.count(b"\f"))
            self.assertGreaterEqual(rec["pages"], 1)
        self.assertIn("damaged", entries["good/damaged.txt"]["message"])
        self.assertEqual(entries["good/doc0000.txt"]["message"], "")

        def status(name):
            rec = entries[name]
            return rec["status"], rec["exit"], rec["message"]

        self.assertEqual(status("bad/junk.txt")[:2], ("failed", 2))
        self.assertEqual(status("bad/gone.txt"),
                         ("failed", 2, "Error: Couldn't open file '%s': No such file or directory"
                          % os.path.join(self.bad, "gone.pdf")))
        self.assertEqual(status("bad/locked.txt"),
                         ("failed", 2, "Error: Incorrect user password"))
        slow = entries["bad/slow.txt"]
        self.assertEqual((slow["status"], slow["exit"], slow["pages"]), ("timeout", None, 0))
        self.assertGreaterEqual(slow["seconds"], float(TIME_LIMIT))
        self.assertLess(slow["seconds"], float(TIME_LIMIT) + 30)
        for name in bad_names:
            self.assertFalse(os.path.exists(os.path.join(out, name)), name)
        self.assertEqual(leftovers(out), [])
        self.assertIn("12 converted", r.stdout)
        self.assertIn("failed (exit 2)      3", r.stdout)
        self.assertIn("timeout              1", r.stdout)
        self.assertIn("slow.pdf", r.stdout.split("slowest:", 1)[1].splitlines()[1])

    def test_resumed_run_converts_nothing_twice(self):
        out = self.outdir("resume")
        inputs = [self.good, os.path.join(self.bad, "locked.pdf"), "--passwords", self.passwords,
                  "-o", out]
        first = run_batch(inputs)
        self.assertEqual(first.returncode, 2, first.stderr)
        before = by_output(manifest(out))
        self.assertEqual(len(before), 9)
        mtimes = {n: os.stat(os.path.join(out, n)).st_mtime_ns
                  for n, rec in before.items() if rec["status"] == "ok"}
        self.assertEqual(len(mtimes), 8)

        again = run_batch(inputs)
        self.assertEqual(again.returncode, 2, again.stderr)
        self.assertIn("1 converted", again.stdout)  # the wrong password, tried again
        self.assertIn("8 skipped", again.stdout)
        after = by_output(manifest(out))
        self.assertEqual(sorted(after), sorted(before))
        for n, t in mtimes.items():
            self.assertEqual(os.stat(os.path.join(out, n)).st_mtime_ns, t, n)
            self.assertEqual(after[n], before[n])

        # A changed input is converted again, and so is everything with --force.
        changed = os.path.join(self.good, "sub", "doc0000.pdf")
        os.utime(changed, ns=(time.time_ns() + 10**9, time.time_ns() + 10**9))
        third = run_batch(inputs)
        self.assertIn("2 converted", third.stdout)
        self.assertEqual(len(manifest(out)), 9)
        forced = run_batch(inputs + ["--force"])
        self.assertIn("9 converted", forced.stdout)
        self.assertIn("0 skipped", forced.stdout)
        self.assertEqual(len(manifest(out)), 9)

        # Other options make other texts: nothing counts as done.
        utf8 = run_batch(inputs + ["-utf8", "-columns"])
        self.assertIn("9 converted", utf8.stdout)
        self.assertTrue(all(rec["options"] == ["-utf8", "-columns"] for rec in manifest(out)))
        with open(os.path.join(out, "open.txt"), "rb") as f:
            self.assertEqual(f.read(), self.expected_text(
                os.path.join(self.good, "open.pdf"), "-upw", "user-secret", "-utf8", "-columns"))
        self.assertIn("1 converted", run_batch(inputs + ["-utf8", "-columns"]).stdout)
        # A PDF file replaced by one with an older modification time, or only
        # a different size, is converted again.
        old = os.path.join(self.good, "doc0000.pdf")
        os.utime(old, ns=(10**18, 10**18))
        with open(os.path.join(self.good, "sub", "doc0000.pdf"), "ab") as f:
            f.write(b"\n")
        again = run_batch(inputs + ["-utf8", "-columns"])
        self.assertIn("3 converted", again.stdout)
        entry = by_output(manifest(out))["doc0000.txt"]
        self.assertEqual((entry["mtime_ns"], entry["version"]), (10**18, "quarlow version 0.91"))

    def test_lists_options_and_progress(self):
        out = self.outdir("list")
        listing = os.path.join(self.tmp, "list.txt")
        with open(listing, "w") as f:
            f.write(os.path.join(self.good, "doc0001.pdf") + "\n\n# a comment\n")
            f.write(os.path.join(self.good, "sub", "doc0000.pdf") + "\n")
        r = run_batch(["@" + listing, "-raw", "-ascii7", "-f", "1", "-l", "1", "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        entries = by_output(manifest(out))
        self.assertEqual(sorted(entries), ["doc0001.txt", "sub/doc0000.txt"])
        with open(os.path.join(out, "sub", "doc0000.txt"), "rb") as f:
            self.assertEqual(f.read(), self.expected_text(
                os.path.join(self.good, "sub", "doc0000.pdf"), "-raw", "-ascii7"))
        self.assertIn("2/2", r.stderr)  # the progress bar
        self.assertIn("doc/s", r.stderr)
        # Quiet means quiet even when something else holds the port a Dask
        # dashboard would take: a local run starts no dashboard.
        import socket

        holder = socket.socket()
        try:
            holder.bind(("", 8787))
            holder.listen()
        except OSError:
            pass  # held already, which serves as well
        try:
            quiet = run_batch(["@" + listing, "-o", out, "--quiet", "--force"])
        finally:
            holder.close()
        self.assertEqual((quiet.returncode, quiet.stdout, quiet.stderr), (0, "", ""))

    def test_dashboard_only_when_asked(self):
        out = self.outdir("dashboard")
        r = run_batch(["--dashboard", os.path.join(self.good, "sub"), "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertRegex(r.stderr, r"^quarlow-batch: dashboard at http://\S+:\d+/status\n")
        self.assertNotIn("Traceback", r.stderr)
        self.assertIn("3 converted", r.stdout)
        self.assertTrue(all(rec["status"] == "ok" for rec in manifest(out)))

    def test_existing_cluster_through_scheduler_address(self):
        import logging
        from dask.distributed import LocalCluster

        cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                               host="127.0.0.1", scheduler_port=0, dashboard_address=None,
                               silence_logs=logging.ERROR)
        try:
            out = self.outdir("remote")
            limits = ["--memory-limit", "0"] if SANITIZED else []
            # Relative paths, which the workers (started in another folder)
            # could not resolve; the manifest keeps them as given.
            sub = os.path.relpath(os.path.join(self.good, "sub"), self.tmp)
            r = subprocess.run([BATCH, "--quiet", "--scheduler", cluster.scheduler_address] +
                               limits + [sub, "-o", out], cwd=self.tmp,
                               capture_output=True, text=True, timeout=300)
            self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
            self.assertNotEqual(os.getcwd(), self.tmp)
            entries = by_output(manifest(out))
            self.assertEqual(sorted(entries), ["Upper.txt", "deeper/doc0000.txt", "doc0000.txt"])
            self.assertTrue(all(rec["status"] == "ok" for rec in entries.values()))
            self.assertEqual(entries["doc0000.txt"]["input"], os.path.join(sub, "doc0000.pdf"))
            # Passwords reach quarlow on the workers through its pipe.
            r = subprocess.run([BATCH, "--quiet", "--scheduler", cluster.scheduler_address,
                                "--passwords", self.passwords] + limits +
                               [os.path.join(self.good, "open.pdf"), "-o", out + "-pw"],
                               capture_output=True, text=True, timeout=300)
            self.assertEqual((r.returncode, r.stderr), (0, ""))
            with open(os.path.join(out + "-pw", "open.txt"), "rb") as f:
                self.assertEqual(f.read(), self.expected_text(
                    os.path.join(self.good, "open.pdf"), "-upw", "user-secret"))
            # Ctrl-C on a run on the cluster: one line, none of Dask's.
            slow = os.path.join(self.tmp, "slow-for-cluster")
            with open(slow, "w") as f:
                f.write("#!/bin/sh\nsleep 0.3\nexec %s \"$@\"\n" % QUARLOW)
            os.chmod(slow, 0o755)
            many = os.path.join(self.tmp, "many-for-cluster")
            os.makedirs(many)
            make("small", many, "40")  # 6 s of sleeps on two workers
            proc = subprocess.Popen([BATCH, "--quiet", "--scheduler", cluster.scheduler_address,
                                     "--quarlow", slow] + limits + [many, "-o", out + "-int"],
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
            try:
                time.sleep(2)
                proc.send_signal(signal.SIGINT)
                stdout, stderr = proc.communicate(timeout=120)
            finally:
                if proc.poll() is None:
                    proc.kill()
                    proc.communicate()
            self.assertEqual((proc.returncode, stdout), (130, ""), stderr)
            self.assertRegex(stderr, r"^quarlow-batch: interrupted; the manifest holds the \d+ "
                             r"documents done; run the same command again to convert the rest\n$")
            # The cluster is the user's: the run leaves it as it found it.
            self.assertEqual(len(cluster.scheduler_info["workers"]), 2)
        finally:
            cluster.close()

    def test_options_reach_quarlow(self):
        # A stand-in that writes its arguments as the text: options quarlow
        # may not have yet are passed all the same.
        echo = os.path.join(self.tmp, "echo-quarlow")
        with open(echo, "w") as f:
            f.write('#!/bin/sh\nfor a; do last=$a; done\nprintf "%s\\n" "$@" > "$last"\n'
                    'cat >> "$last"\n')
        os.chmod(echo, 0o755)
        tsv = os.path.join(self.tmp, "owner.tsv")
        with open(tsv, "w") as f:
            f.write("open.pdf\tuser-secret\towner-secret\n")
        out = self.outdir("echo")
        src = os.path.join(self.good, "open.pdf")
        r = run_batch(["--quarlow", echo, "--quiet", "--passwords", tsv, "-utf8", "-columns",
                       "-nocrop", "-raw", "-latin2", "-f", "2", "-l", "3", src, "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(out, "open.txt")) as f:
            args = f.read().splitlines()
        # The passwords come through standard input, never as arguments.
        self.assertEqual(args, ["-f", "2", "-l", "3", "-utf8", "-latin2", "-raw", "-columns",
                                "-nocrop", "-pwfile", "-", "--", src,
                                os.path.join(out, "open.txt.part"), "user-secret",
                                "owner-secret"])
        rec = manifest(out)[0]
        self.assertEqual(rec["options"], ["-f", "2", "-l", "3", "-utf8", "-latin2", "-raw",
                                          "-columns", "-nocrop"])
        self.assertNotIn("secret", json.dumps(rec))

    def test_command_line_problems_stop_before_converting(self):
        out = self.outdir("clash")
        both = os.path.join(self.tmp, "clash")
        os.makedirs(both)
        make("small", both, "1")
        shutil.copy(os.path.join(both, "doc0000.pdf"), os.path.join(both, "doc0000.PDF"))
        r = run_batch([both, "-o", out])
        self.assertEqual(r.returncode, 1)
        self.assertIn("would both write doc0000.txt", r.stderr)
        r = run_batch(["@" + os.path.join(self.tmp, "no-such-list"), "-o", out])
        self.assertEqual(r.returncode, 1)
        self.assertIn("no-such-list", r.stderr)
        for args in ([both], [both, "-o", out, "--bogus"], [both, "-o", out, "--workers", "x"],
                     [both, "-o", out, "--max-output", "0"]):
            r = run_batch(args)
            self.assertEqual(r.returncode, 1, args)  # 2 would say documents failed
            self.assertIn("usage: quarlow-batch", r.stderr)
        self.assertFalse(os.path.exists(os.path.join(out, "manifest.jsonl")))

    def test_program_that_cannot_run_is_an_error_entry(self):
        out = self.outdir("no-program")
        missing = os.path.join(self.tmp, "no-such-quarlow")
        r = run_batch(["--quiet", "--quarlow", missing, os.path.join(self.good, "sub"), "-o", out])
        self.assertEqual(r.returncode, 2, r.stderr)
        entries = manifest(out)
        self.assertEqual(len(entries), 3)
        for rec in entries:
            self.assertEqual((rec["status"], rec["exit"], rec["version"]), ("error", None, None))
            self.assertTrue(rec["message"].startswith("cannot run %s: " % missing), rec)
        self.assertEqual(leftovers(out), [])

    def test_second_run_on_one_output_folder_refuses(self):
        import fcntl

        out = self.outdir("locked")
        os.makedirs(out)
        with open(os.path.join(out, ".quarlow-batch.lock"), "w") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            r = run_batch([os.path.join(self.good, "sub"), "-o", out])
            self.assertEqual(r.returncode, 1)
            self.assertEqual(r.stderr, "quarlow-batch: another quarlow-batch is writing to %s; "
                             "wait for it to end\n" % out)
            self.assertFalse(os.path.exists(os.path.join(out, "manifest.jsonl")))
        r = run_batch([os.path.join(self.good, "sub"), "-o", out, "--quiet"])
        self.assertEqual((r.returncode, r.stdout, r.stderr), (0, "", ""))
        self.assertEqual(len(manifest(out)), 3)

    def test_task_that_fails_is_an_error_entry(self):
        out = self.outdir("blocked")
        os.makedirs(out)
        with open(os.path.join(out, "sub"), "w") as f:
            f.write("a file where the folder of texts would go\n")
        r = run_batch(["--passwords", self.passwords, self.good, "-o", out])
        self.assertEqual(r.returncode, 2, r.stderr)
        entries = by_output(manifest(out))
        self.assertEqual(len(entries), 8)
        for name, rec in entries.items():
            if name.startswith("sub/"):
                self.assertEqual((rec["status"], rec["exit"]), ("error", None), rec)
                self.assertTrue(rec["message"].startswith(("FileExistsError", "NotADirectoryError")),
                                rec)
            else:
                self.assertEqual(rec["status"], "ok", rec)
        self.assertIn("error                3", r.stdout)

    @unittest.skipIf(SANITIZED, "the sanitizer runtime needs more address space than this")
    def test_memory_limit_stops_the_document_not_the_run(self):
        hungry = os.path.join(self.tmp, "hungry", "hungry.pdf")
        os.makedirs(os.path.dirname(hungry))
        make("hungry", hungry)
        out = self.outdir("memory")
        r = subprocess.run([BATCH, "--workers", "2", "--memory-limit", "64", "--time-limit", "60",
                            "--quiet", os.path.join(self.good, "sub"), hungry, "-o", out],
                           capture_output=True, text=True, timeout=300)
        self.assertEqual(r.returncode, 2, r.stderr)
        entries = by_output(manifest(out))
        self.assertEqual(len(entries), 4)
        rec = entries.pop("hungry.txt")
        # Every failed allocation ends quarlow with "Out of memory" and status 1.
        self.assertEqual(rec["status"], "failed", rec)
        self.assertEqual(rec["exit"], 1, rec)
        self.assertIn("Out of memory", rec["message"], rec)
        self.assertLess(rec["seconds"], 60)
        for rec in entries.values():
            self.assertEqual(rec["status"], "ok", rec)
        self.assertEqual(leftovers(out), [])

    def test_text_beyond_max_output_fails_the_document(self):
        out = self.outdir("max-output")
        src = os.path.join(self.good, "sub")
        size = len(self.expected_text(os.path.join(src, "doc0000.pdf")))
        r = run_batch(["--quiet", "--max-output", str(size - 1), src, "-o", out])
        self.assertEqual(r.returncode, 2, r.stderr)
        for name, rec in by_output(manifest(out)).items():
            self.assertEqual((rec["status"], rec["signal"]), ("failed", "SIGXFSZ"), rec)
            self.assertIn("--max-output", rec["message"])
            self.assertFalse(os.path.exists(os.path.join(out, name)))
        self.assertEqual(leftovers(out), [])
        r = run_batch(["--quiet", "--max-output", str(size), src, "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(run_batch(["--quiet", "--max-output", "1K", src, "-o", out]).returncode, 0)

    def test_manifest_that_cannot_be_written_stops_the_run_cleanly(self):
        import resource

        docs = os.path.join(self.tmp, "full")
        os.makedirs(docs)
        make("small", docs, "20")
        out = self.outdir("full")
        # A file-size limit stands in for a full disk: writes past it fail.
        limit = 1500

        def small_files():
            resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))

        limits = ["--memory-limit", "0"] if SANITIZED else []
        r = subprocess.run([BATCH, "--workers", "2", "--quiet", "--max-output", str(limit)] +
                           limits + [docs, "-o", out], capture_output=True, text=True,
                           timeout=300, preexec_fn=small_files)
        self.assertEqual(r.returncode, 2, r.stderr)
        self.assertNotIn("Traceback", r.stderr)
        self.assertEqual(len(r.stderr.splitlines()), 1, r.stderr)
        self.assertIn("cannot write %s" % os.path.join(out, "manifest.jsonl"), r.stderr)
        with open(os.path.join(out, "manifest.jsonl"), "rb") as f:
            data = f.read()
        self.assertLessEqual(len(data), limit)
        self.assertTrue(data.endswith(b"\n"))
        entries = manifest(out)  # every line whole
        self.assertGreater(len(entries), 0)
        self.assertLess(len(entries), 20)
        self.assertIn("holds the %d documents" % len(entries), r.stderr)
        self.assertEqual(leftovers(out), [])
        # The next run, with room, does the rest.
        r = run_batch(["--quiet", docs, "-o", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(len(manifest(out)), 20)

    def test_interrupt_keeps_what_finished(self):
        docs = os.path.join(self.tmp, "interrupted")
        os.makedirs(docs)
        make("small", docs, "30")
        slow = os.path.join(self.tmp, "slower-quarlow")
        with open(slow, "w") as f:
            f.write("#!/bin/sh\nsleep 0.3\nexec %s \"$@\"\n" % QUARLOW)
        os.chmod(slow, 0o755)
        out = self.outdir("interrupted")
        limits = ["--memory-limit", "0"] if SANITIZED else []
        args = [BATCH, "--workers", "2", "--quiet", "--quarlow", slow] + limits + [docs, "-o", out]
        proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        try:
            path = os.path.join(out, "manifest.jsonl")
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                if os.path.exists(path) and len(manifest(out)) >= 3:
                    break
                time.sleep(0.05)
            proc.send_signal(signal.SIGINT)
            stdout, stderr = proc.communicate(timeout=60)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 130, stderr)
        entries = by_output(manifest(out))
        self.assertLess(len(entries), 30)
        self.assertEqual(stderr, "quarlow-batch: interrupted; the manifest holds the %d "
                         "documents done; run the same command again to convert the rest\n"
                         % len(entries))
        self.assertEqual(stdout, "")
        for name, rec in entries.items():
            self.assertEqual(rec["status"], "ok", rec)
        time.sleep(0.5)  # a conversion cut short would write now
        self.assertEqual(leftovers(out), [])
        self.assertEqual(sorted(n for n in os.listdir(out) if n.endswith(".txt")), sorted(entries))
        again = subprocess.run([a for a in args if a != "--quiet"], capture_output=True,
                               text=True, timeout=300)
        self.assertEqual(again.returncode, 0, again.stderr)
        self.assertEqual(len(manifest(out)), 30)

    def test_killed_worker_still_finishes_every_document(self):
        import psutil

        docs = os.path.join(self.tmp, "many")
        os.makedirs(docs)
        make("small", docs, "30")
        # Each conversion takes a while, so that a worker dies in the middle.
        slow = os.path.join(self.tmp, "slow-quarlow")
        with open(slow, "w") as f:
            f.write("#!/bin/sh\nsleep 0.2\nexec %s \"$@\"\n" % QUARLOW)
        os.chmod(slow, 0o755)
        out = self.outdir("killed")
        limits = ["--memory-limit", "0"] if SANITIZED else []
        proc = subprocess.Popen([BATCH, "--workers", "2", "--quiet", "--quarlow", slow] + limits +
                                [docs, "-o", out], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True)
        try:
            path = os.path.join(out, "manifest.jsonl")
            deadline = time.monotonic() + 120
            while time.monotonic() < deadline:
                if os.path.exists(path) and len(manifest(out)) >= 3:
                    break
                time.sleep(0.05)
            workers = [p for p in psutil.Process(proc.pid).children()
                       if p.cmdline()[0].endswith("quarlow-batch-run")]
            self.assertEqual(len(workers), 2)
            self.assertLess(len(manifest(out)), 30, "the run ended before a worker was killed")
            os.kill(workers[0].pid, signal.SIGKILL)
            stdout, stderr = proc.communicate(timeout=240)
        finally:
            if proc.poll() is None:
                proc.kill()
                proc.communicate()
        self.assertEqual(proc.returncode, 0, stderr)
        entries = by_output(manifest(out))
        self.assertEqual(len(entries), 30)
        for name, rec in entries.items():
            self.assertEqual(rec["status"], "ok", rec)
            self.assertTrue(os.path.isfile(os.path.join(out, name)))
        time.sleep(0.5)  # a conversion the dead worker had started dies with it
        self.assertEqual(leftovers(out), [])


if __name__ == "__main__":
    try:
        import distributed  # noqa: F401
        import tqdm  # noqa: F401
    except ImportError as e:
        print("skipped: %s (install python3-distributed and python3-tqdm)" % e)
        sys.exit(SKIP)
    if not (INSTALLED and FIXTURES and os.path.isfile(BATCH)):
        sys.exit("run through ctest: no installed quarlow-batch")
    unittest.main(verbosity=2)
