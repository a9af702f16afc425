# SPDX-License-Identifier: MIT
"""The documents a user gets, read as the user reads them, one reader for
each kind: the README and CONTRIBUTING.md as Markdown, a manual page as
`man -l` shows it, and a plain text (a program's --help, the Windows
README.txt and notices). Each finds what a test holds to the programs by
its shape, not by a copy of it: the code blocks, the tables, the code
spans, a manual page's sections and tagged paragraphs, and a transcript,
the lines of a session that start with "$ "."""
import re
import subprocess
import textwrap
from xml.etree import ElementTree
from dataclasses import dataclass
from functools import cached_property


def one_line(text: str) -> str:
    """`text` with each run of white space, line ends too, as one space."""
    return re.sub(r"\s+", " ", text).strip()


@dataclass(frozen=True)
class Transcript:
    """A session as a document shows it: each command, after "$ ", with the
    lines it shows; `typed` holds, where the document marks it (a manual
    page's bold), what the user types on each shown line."""
    steps: tuple  # of (command, shown lines, typed text of each line)


def transcripts_of(lines, typed=None):
    """The transcript of a block of `lines` that starts with a command after
    "$ ", or none; `typed` holds the bold text of each line, where the
    document marks it."""
    if not lines or not lines[0].startswith("$ "):
        return []
    steps = []
    for index, line in enumerate(lines):
        if line.startswith("$ "):
            steps.append((line[2:].rstrip(), [], []))
        else:
            steps[-1][1].append(line.rstrip())
            steps[-1][2].append(typed[index] if typed else None)
    return [Transcript(tuple((command, tuple(shown), tuple(marks))
                             for command, shown, marks in steps))]


class Markdown:
    """A Markdown file as GitHub shows it: its text without the code
    blocks (prose), the code blocks, the tables and the code spans."""

    def __init__(self, path):
        self.path = path
        self.text = path.read_text()
        self.blocks = []
        prose, block, previous = [], None, ""
        for line in self.text.split("\n"):
            indented = line.startswith("    ") and not line.lstrip().startswith(("- ", "* "))
            if block is not None and (indented or not line.strip()):
                block.append(line[4:])
            elif indented and not previous.strip():
                block = [line[4:]]
                self.blocks.append(block)
            else:
                if block is not None:
                    while block and not block[-1].strip():
                        block.pop()
                block = None
                prose.append(line)
            previous = line
        if block is not None:
            while block and not block[-1].strip():
                block.pop()
        # A block in a list item is indented further: as shown, it is not.
        self.blocks = [textwrap.dedent("\n".join(block)) for block in self.blocks]
        self.prose = "\n".join(prose)
        # The prose as one line, code spans with their quotes.
        self.flat = one_line(self.prose)

    def spans(self):
        """The code spans of the prose, each with its white space as one
        space, as they are shown."""
        return [one_line(span) for span in re.findall(r"`([^`]+)`", self.prose)]

    def tables(self):
        """Each table, a list of its rows (the header first), each a list of
        its cells."""
        tables, rows = [], []
        for line in self.prose.split("\n") + [""]:
            if line.startswith("|"):
                if not re.fullmatch(r"\|(\s*-+\s*\|)+", line):
                    rows.append([cell.strip() for cell in line.strip("|").split("|")])
            elif rows:
                tables.append(rows)
                rows = []
        return tables

    def table_headed(self, first_cell):
        """The rows, header left out, of the table whose first header cell is
        `first_cell`."""
        tables = [table for table in self.tables() if table[0][0] == first_cell]
        if len(tables) != 1:
            raise AssertionError(f"{self.path.name}: {len(tables)} tables headed {first_cell!r}")
        return tables[0][1:]

    def sentences(self):
        """The prose as one line, code spans shown without their quotes."""
        return one_line(self.prose.replace("`", ""))

    def transcripts(self):
        return [t for block in self.blocks for t in transcripts_of(block.split("\n"))]

    def commands(self):
        """Every command the file tells its reader to run: each line of a
        code block that is no transcript (a line ending in a backslash goes
        on in the next) and each command of a transcript."""
        found = []
        for block in self.blocks:
            if block.startswith("$ "):
                found += [command for t in transcripts_of(block.split("\n"))
                          for command, _, _ in t.steps]
                continue
            if not re.match(r"\s*[\w./{(]", block) or ":" in block.split()[0]:
                continue  # a message or a listing, not a command
            for line in block.replace("\\\n", " ").split("\n"):
                if line.strip():
                    found.append(one_line(line))
        return found


class Manual:
    """A manual page as mandoc lays it out (its HTML, whose structure is
    the page's own): the header and footer, the sections and subsections,
    their tagged paragraphs (.TP), the preformatted blocks (.nf) with what
    is bold in them, where a session shows what the user types."""

    def __init__(self, page):
        self.page = page
        html = subprocess.run(["mandoc", "-Thtml", "-Ofragment", str(page)], capture_output=True,
                              check=True, text=True).stdout
        self.root = ElementTree.fromstring(f"<page>{html}</page>")
        cells = {cell.get("class"): one_line(text_of(cell)) for cell in self.root.iter("td")}
        self.title, self.date, self.source = (cells["head-ltitle"], cells["foot-date"],
                                              cells["foot-os"])

    def section(self, name):
        """The section (.SH) or subsection (.SS) headed `name`."""
        for section in self.root.iter("section"):
            heading = section[0]
            if heading.tag in ("h1", "h2") and one_line(text_of(heading)) == name:
                return section
        raise AssertionError(f"the page has no section {name!r}")

    def text(self, name):
        """Section `name` as one line."""
        return one_line(text_of(self.section(name)))[len(name):].strip()

    def tagged(self, name):
        """The tagged paragraphs of section `name`, not of its subsections:
        (tag, body), each as one line."""
        found = []
        for listing in self.section(name).findall("dl"):
            terms = list(listing)
            for term, body in zip(terms[::2], terms[1::2]):
                found.append((one_line(text_of(term)), one_line(text_of(body))))
        return found

    def preformatted(self, name):
        """Each preformatted block of section `name`, as (lines, the bold text
        of each line). The HTML finds the block and the page as mandoc shows
        it at a terminal gives its lines, the empty ones too, which the HTML
        leaves out."""
        blocks = []
        for block in self.section(name).iter("pre"):
            html_lines = [line.strip() for line in text_of(block).split("\n")]
            first = next(i for i in range(len(self.shown)) if self.shown[i][0] == html_lines[0])
            last = next(i for i in range(first, len(self.shown))
                        if self.shown[i][0] == html_lines[-1])
            lines, bold = zip(*self.shown[first:last + 1])
            blocks.append((list(lines), list(bold)))
        return blocks

    @cached_property
    def shown(self):
        """The page as mandoc shows it at a terminal, each line as (its text
        without the indent, its bold text): a bold letter is struck over
        itself, c backspace c."""
        shown = subprocess.run(["mandoc", "-Tascii", "-Owidth=200", str(self.page)],
                               capture_output=True, check=True, text=True).stdout
        lines = []
        for line in shown.split("\n"):
            plain, bold = [], []
            for match in re.finditer(r"_\x08(.)|(.)\x08\2|(.)", line):
                character = match[1] or match[2] or match[3]
                plain.append(character)
                bold.append(character if match[2] else " ")
            lines.append(("".join(plain).strip(), one_line("".join(bold))))
        return lines

    def transcripts(self, name="EXAMPLES"):
        return [t for lines, bold in self.preformatted(name) for t in transcripts_of(lines, bold)]


def text_of(element):
    return "".join(element.itertext())


def pieces_of(element, bold=False):
    """The text of `element` in order, each piece with whether it is bold."""
    bold = bold or element.tag == "b"
    if element.text:
        yield element.text, bold
    for child in element:
        yield from pieces_of(child, bold)
        if child.tail:
            yield child.tail, bold
