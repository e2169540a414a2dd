#!/usr/bin/env python3
# What unicode_tables.py --check accepts: tables from another Unicode version than the one
# installed pass by their digests, and so do they without any data; a table edited by hand
# fails under any version and without data, and a table that is not what the data of its own
# version gives fails. The cases build their data from the installed data, whatever its
# version; those that need the tables' own version are skipped where another one is
# installed, and those that need data where none is.
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SCRIPT = os.path.join(HERE, "unicode_tables.py")
INSTALLED = os.environ.get("ORVEX_UNICODE_DATA") or "/usr/share/unicode"
DATA = ("UnicodeData.txt", "CaseFolding.txt", "DerivedCoreProperties.txt")
TABLES = ("case_table.cpp", "name_characters.cpp")
OTHER = "99.0.0"  # a version that no table is written from
NONE = "none"  # no data at all


def replace_once(path, old, new):
    with open(path, encoding="utf-8") as f:
        text = f.read()
    if old not in text:
        raise AssertionError("%s holds no %r" % (path, old))
    with open(path, "w", encoding="utf-8") as f:
        f.write(text.replace(old, new, 1))


class Check(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp()
        self.data = os.path.join(self.dir, "data")
        self.tables = os.path.join(self.dir, "tables")
        os.mkdir(self.data)
        os.mkdir(self.tables)
        # Copies without the sources' mode: a read-only source tree gives read-only files,
        # which the cases edit.
        for name in TABLES:
            shutil.copyfile(os.path.join(HERE, name), os.path.join(self.tables, name))
        with open(os.path.join(HERE, "case_table.cpp"), encoding="utf-8") as f:
            self.version = f.readline().split("Unicode ")[1].split(":")[0]
        self.missing = [name for name in DATA if not os.path.isfile(os.path.join(INSTALLED, name))]
        if self.missing:
            return
        for name in DATA:
            shutil.copyfile(os.path.join(INSTALLED, name), os.path.join(self.data, name))
        with open(os.path.join(self.data, "DerivedCoreProperties.txt"), encoding="utf-8") as f:
            self.installed = re.search(r"-([0-9.]+)\.txt", f.readline()).group(1)

    def tearDown(self):
        shutil.rmtree(self.dir)

    def fake_version(self, version):
        replace_once(os.path.join(self.data, "DerivedCoreProperties.txt"),
                     "-%s.txt" % self.installed, "-%s.txt" % version)

    def check(self, through_environment=False):
        env = dict(os.environ)
        args = [sys.executable, SCRIPT, "--check", "--tables", self.tables]
        if through_environment:
            env["ORVEX_UNICODE_DATA"] = self.data
        else:
            args += ["--data", self.data]
        return subprocess.run(args, env=env, capture_output=True, text=True)

    def test_cases(self):
        # (what, data version, edit of a table, edit of the data, passes, what it says)
        cases = [
            ("no data, intact", NONE, None, None, True,
             "UnicodeData.txt, CaseFolding.txt, DerivedCoreProperties.txt missing"),
            ("no data, case table edited", NONE,
             ("case_table.cpp", "{0x0041, 0x005A,", "{0x0041, 0x005B,"), None, False,
             "edited by hand"),
            ("another version, intact", OTHER, None, None, True, "by its digest only"),
            ("another version, case table edited", OTHER,
             ("case_table.cpp", "{0x0041, 0x005A,", "{0x0041, 0x005B,"), None, False,
             "edited by hand"),
            ("another version, name table edited", OTHER,
             ("name_characters.cpp", "{0x0080, 0x00A9}", "{0x0080, 0x00AA}"), None, False,
             "edited by hand"),
            ("this version, name table edited", None,
             ("name_characters.cpp", "{0x0080, 0x00A9}", "{0x0080, 0x00AA}"), None, False,
             "edited by hand"),
            ("this version, data other than the tables'", None, None,
             ("UnicodeData.txt", ";LATIN CAPITAL LETTER A;Lu;", ";LATIN CAPITAL LETTER A;Po;"),
             False, "write it anew"),
        ]
        for what, version, table_edit, data_edit, passes, says in cases:
            with self.subTest(what):
                self.tearDown()
                self.setUp()
                if version == NONE:
                    for name in DATA:
                        if os.path.exists(os.path.join(self.data, name)):
                            os.remove(os.path.join(self.data, name))
                elif self.missing:
                    self.skipTest("no Unicode data in %s: %s missing" %
                                  (INSTALLED, ", ".join(self.missing)))
                elif not version and self.installed != self.version:
                    self.skipTest("the data installed is Unicode %s, the tables' %s" %
                                  (self.installed, self.version))
                elif version:
                    self.fake_version(version)
                if table_edit:
                    replace_once(os.path.join(self.tables, table_edit[0]), *table_edit[1:])
                if data_edit:
                    replace_once(os.path.join(self.data, data_edit[0]), *data_edit[1:])
                run = self.check(through_environment=bool(version))
                self.assertEqual(run.returncode == 0, passes, run.stdout + run.stderr)
                self.assertIn(says, run.stdout + run.stderr)


if __name__ == "__main__":
    unittest.main(verbosity=2)
