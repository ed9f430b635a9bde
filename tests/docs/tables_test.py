#!/usr/bin/python3
"""The check that every table of the documents names its maker, and the rewrite of a block."""
import os
import sys
import unittest

sys.dont_write_bytecode = True  # nothing left in the source tree

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "docs", "report"))
import report  # noqa: E402

MADE = "Made by `./run bench report kernels` on 2026-01-01 00:00 UTC at commit abc; a machine."
TABLE = "| a | b |\n|---|---|\n| 1 | 2 |"
COMMANDS = {"bench", "stress", "test"}

# name, document text, the faults expected (a piece of each, in order); none: it passes.
CASES = [
    ("made block", f"<!-- made by: ./run bench report kernels -->\n{MADE}\n\n{TABLE}\n<!-- end made by -->", []),
    ("not measured", f"text\n\n<!-- not measured -->\n{TABLE}\n", []),
    ("not measured, blank line between", f"<!-- not measured -->\n\n{TABLE}\n", []),
    ("another ./run command", f"<!-- made by: ./run bench grab -->\n{TABLE}\n<!-- end made by -->", []),
    ("table alone", f"text\n\n{TABLE}\n", ["3: a table outside"]),
    ("marker not right before", f"<!-- not measured -->\ntext\n\n{TABLE}\n", ["4: a table outside"]),
    ("table after a closed block",
     f"<!-- made by: ./run bench report kernels -->\n{MADE}\n{TABLE}\n<!-- end made by -->\n\n{TABLE}",
     ["8: a table outside"]),
    ("unknown report", f"<!-- made by: ./run bench report nosuch -->\n{MADE}\n{TABLE}\n<!-- end made by -->",
     ["1: no generator makes `./run bench report nosuch`"]),
    ("stress kind of a bench name",
     f"<!-- made by: ./run stress report kernels -->\n{MADE}\n{TABLE}\n<!-- end made by -->",
     ["1: no generator makes"]),
    ("not a ./run command", f"<!-- made by: make tables -->\n{TABLE}\n<!-- end made by -->",
     ["1: `make tables` is not a ./run command"]),
    ("unknown ./run command", f"<!-- made by: ./run measure -->\n{TABLE}\n<!-- end made by -->",
     ["is not a ./run command"]),
    ("report not yet made", f"<!-- made by: ./run bench report kernels -->\n{TABLE}\n<!-- end made by -->",
     ["1: the block of `./run bench report kernels` has no line naming commit"]),
    ("never closed", f"<!-- made by: ./run bench report kernels -->\n{MADE}\n{TABLE}\n",
     ["1: the block of `./run bench report kernels` is never closed"]),
    ("end without a start", f"{TABLE}\n<!-- end made by -->", ["1: a table outside", "4: an end"]),
    ("nested", "<!-- made by: ./run bench grab -->\n<!-- made by: ./run bench grab -->\n"
     f"{TABLE}\n<!-- end made by -->", ["2: a made-by block opens inside"]),
    ("a row that is no table", "| not a table, no separator row\n", []),
    ("an example in a code block", f"```\n<!-- made by: ./run bench report kernels -->\n{TABLE}\n```\n", []),
]


class CheckTest(unittest.TestCase):
    def test_cases(self):
        for name, text, expected in CASES:
            with self.subTest(name):
                faults = report.check_text("doc.md", text, COMMANDS)
                self.assertEqual(len(faults), len(expected), faults)
                for fault, piece in zip(faults, expected):
                    self.assertIn(piece, fault)


class RewriteTest(unittest.TestCase):
    def test_only_the_named_block_is_rewritten(self):
        text = ("intro\n<!-- made by: ./run bench report kernels -->\nold line\n| old |\n"
                "<!-- end made by -->\nmiddle\n<!-- made by: ./run bench report sweep -->\nkept\n"
                "<!-- end made by -->\nend")
        new, found = report.rewrite_blocks(text, {"./run bench report kernels": "new line\n\n| new |\n"})
        self.assertEqual(found, {"./run bench report kernels"})
        self.assertEqual(new, "intro\n<!-- made by: ./run bench report kernels -->\nnew line\n\n| new |\n"
                              "<!-- end made by -->\nmiddle\n<!-- made by: ./run bench report sweep -->\n"
                              "kept\n<!-- end made by -->\nend")

    def test_every_block_of_the_command_is_rewritten(self):
        block = "<!-- made by: ./run stress report fairness -->\nold\n<!-- end made by -->"
        new, _ = report.rewrite_blocks(f"{block}\n\n{block}", {"./run stress report fairness": "new"})
        self.assertEqual(new.count("new"), 2)
        self.assertNotIn("old", new)

    def test_an_example_in_a_code_block_is_left_alone(self):
        text = "```\n<!-- made by: ./run bench report kernels -->\nexample\n<!-- end made by -->\n```"
        new, found = report.rewrite_blocks(text, {"./run bench report kernels": "new"})
        self.assertEqual((new, found), (text, set()))

    def test_a_block_never_closed_stops_the_rewrite(self):
        with self.assertRaises(SystemExit):
            report.rewrite_blocks("<!-- made by: ./run bench report kernels -->\nold\n",
                                  {"./run bench report kernels": "new"})


class CommitTest(unittest.TestCase):
    def test_changes_in_docs_leave_the_commit_as_it_is(self):
        # The first line of porcelain output starts with a space: nothing may strip it.
        self.assertEqual(report.tables.changes_outside_docs(" M docs/performance.md\nM  docs/report/tables.py\n"), [])
        self.assertEqual(report.tables.changes_outside_docs(" M src/log/log.cpp\n M docs/host.md\n"),
                         ["src/log/log.cpp"])
        self.assertEqual(report.tables.changes_outside_docs(""), [])


class FiguresTest(unittest.TestCase):
    def test_figure_lines_of_several_runs(self):
        runs = ["auto 4096x3000 3 vector ratio 2.69 threads 8\nnoise\nsingle 640x480 1 page ratio 1.01\n",
                "auto 4096x3000 3 vector ratio 2.50 threads 8\n",
                "auto 4096x3000 3 vector ratio 3.00 threads 8\n"]
        ratios, threads = report.tables.figures(runs)
        key = ("auto", 4096, 3000, 3, "vector")
        self.assertEqual(ratios[key], [2.69, 2.50, 3.00])
        self.assertEqual(report.tables.ratio_text(ratios[key]), "2.69")
        self.assertEqual(threads[key], 8)
        self.assertEqual(threads[("single", 640, 480, 1, "page")], 1)


if __name__ == "__main__":
    unittest.main()
