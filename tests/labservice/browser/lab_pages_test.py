# SPDX-License-Identifier: GPL-3.0-or-later
# SPDX-FileCopyrightText: 2026 the Cyclora developers
"""The lab service's pages in a real browser.

Starts Debian's mosquitto broker and the real cyclora-lab program, each on a
free local port in a temporary folder, publishes a PC's messages as the lab
contract gives them (mosquitto_pub), and reads the pages in headless Chromium
through Selenium: the lab page shows the machine and follows its changes
without a reload, a fault shows in red, names with markup show as typed, and
the run pages list the run and plot it.

    /usr/bin/python3 lab_pages_test.py --lab build/src/cyclora-lab [--screenshots DIR]
"""

import argparse
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time
import unittest
import urllib.error
import urllib.request

from selenium import webdriver
from selenium.common.exceptions import JavascriptException, WebDriverException
from selenium.webdriver.chrome.service import Service

CHROMIUM = "/usr/bin/chromium"
CHROMEDRIVER = "/usr/bin/chromedriver"
# Generous: the machine running the tests may be busy with builds.
WAIT_SECONDS = 60
POLL_SECONDS = 0.2
FAULT_RED = "rgb(198, 40, 40)"
SCREEN_SIZES = {"phone": (390, 844), "desktop": (1366, 900)}

PC = "3f6d2a10-5b7e-4c61-9d2e-0a1b2c3d4e5f"
MACHINE = "SIM-0001"
RUN = "0b7e9d4c-1f2a-4b3c-8d4e-5f6a7b8c9d0e"
OPEN_RUN = "7c1e0f3a-9b2d-4e8f-a6c5-1d2e3f4a5b6c"
# Names are user input: each would run script or change the page if it were taken as markup.
MACHINE_NAME = "<b>x</b><img src=x onerror=window.__injected=1>"
PROTOCOL_NAME = "Colony <script>window.__injected=2</script>"
PC_NAME = "bench <i>pc</i>"
STATE_COUNT = 120
FAULT_FROM_SEQ = 80
FAULT = "HIGH_LID_TEMPERATURE"

ARGUMENTS = None


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def wait_until(what, check, seconds=WAIT_SECONDS):
    """Polls `check` until it answers something true, and gives that back."""
    deadline = time.monotonic() + seconds
    last_error = None
    while time.monotonic() < deadline:
        try:
            answer = check()
            if answer:
                return answer
        except (JavascriptException, WebDriverException, OSError, ValueError) as error:
            last_error = error
        time.sleep(POLL_SECONDS)
    raise AssertionError(f"gave up waiting for {what}" + (f" (last error: {last_error})" if last_error else ""))


def time_text(seconds):
    return time.strftime("%Y-%m-%dT%H:%M:%S", time.gmtime(seconds)) + ".000Z"


class Lab:
    """A broker and the lab service on free local ports, in a folder that goes away with them."""

    def __init__(self, lab_program):
        self.folder = tempfile.mkdtemp(prefix="cyclora-lab-pages-")
        self.broker_port = free_port()
        self.http_port = free_port()
        self.processes = []
        config = os.path.join(self.folder, "mosquitto.conf")
        with open(config, "w", encoding="utf-8") as text:
            text.write(f"listener {self.broker_port} 127.0.0.1\nallow_anonymous true\n")
            # As root the broker would switch to its own user, which cannot read this folder.
            text.write("user root\nmax_queued_messages 0\nlog_type error\nlog_type warning\n")
        self.start("broker", ["mosquitto", "-c", config])
        wait_until("the broker to listen", lambda: self.accepts(self.broker_port))
        environment = dict(os.environ, HOME=self.folder, XDG_DATA_HOME=os.path.join(self.folder, "data"))
        self.start("lab", [lab_program, "--broker", f"mqtt://127.0.0.1:{self.broker_port}",
                           "--database", os.path.join(self.folder, "lab.sqlite"),
                           "--listen", f"127.0.0.1:{self.http_port}"], environment)
        wait_until("the lab service to answer", lambda: self.api("/api/v1/pcs") is not None)

    def start(self, name, command, environment=None):
        log = open(os.path.join(self.folder, name + ".log"), "wb")
        self.processes.append((name, subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT,
                                                      env=environment), log))

    @staticmethod
    def accepts(port):
        with socket.socket() as probe:
            return probe.connect_ex(("127.0.0.1", port)) == 0

    def address(self, path):
        return f"http://127.0.0.1:{self.http_port}{path}"

    def api(self, path):
        try:
            with urllib.request.urlopen(self.address(path), timeout=5) as reply:
                return json.load(reply)
        except (urllib.error.URLError, ConnectionError):
            return None

    def publish(self, topic, message, retain=False):
        command = ["mosquitto_pub", "-h", "127.0.0.1", "-p", str(self.broker_port), "-q", "1",
                   "-t", topic, "-m", json.dumps(message)]
        if retain:
            command.append("-r")
        subprocess.run(command, check=True, timeout=WAIT_SECONDS)

    def logs(self):
        text = ""
        for name, _, log in self.processes:
            log.flush()
            with open(log.name, encoding="utf-8", errors="replace") as read:
                text += f"--- {name}\n{read.read()}"
        return text

    def stop(self):
        for name, process, log in reversed(self.processes):
            if process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=20)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
            log.close()
        shutil.rmtree(self.folder, ignore_errors=True)


def machine_state(status, step, cycle, run_time, error="NO_ERROR", fault=None):
    now = time.time()
    return {"v": 1, "pc": PC, "machine": MACHINE, "time": time_text(now), "attached": True,
            "name": MACHINE_NAME, "serial": MACHINE, "protocol": PROTOCOL_NAME, "status": status,
            "step": step, "cycle": cycle, "block_temp": 94.5, "lid_temp": 105.0, "probe_temp": 93.75,
            "run_time": run_time, "remaining_time": 2400, "expected_end": time_text(now + 2400),
            "progress": 43, "error": error, "fault": fault, "run": RUN}


def run_summary(started, outcome, ended=None, run=RUN, state_count=STATE_COUNT):
    return {"v": 1, "pc": PC, "run": run, "machine": MACHINE, "machine_name": MACHINE_NAME,
            "protocol_name": PROTOCOL_NAME, "protocol": "- Name: Colony\n  Steps: []\n",
            "started_at": time_text(started), "ended_at": time_text(ended) if ended else None,
            "outcome": outcome, "state_count": state_count}


def run_states(started, run=RUN, seqs=range(STATE_COUNT)):
    states = []
    for seq in seqs:
        states.append({"seq": seq, "clock_time": time_text(started + seq * 30), "run_time": seq * 30,
                       "step": 1 + seq % 3, "cycle": seq // 3, "status": "RUNNING",
                       "error": FAULT if seq >= FAULT_FROM_SEQ else "NO_ERROR",
                       "block_temp": 60 + 35 * (seq % 3 == 0), "lid_temp": 105.0 + (seq >= FAULT_FROM_SEQ) * 20,
                       "probe_temp": 58 + 34 * (seq % 3 == 0)})
    return {"v": 1, "pc": PC, "run": run, "machine": MACHINE, "states": states}


class LabPagesTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lab = Lab(ARGUMENTS.lab)
        options = webdriver.ChromeOptions()
        options.binary_location = CHROMIUM
        for argument in ("--headless=new", "--no-sandbox", "--disable-dev-shm-usage", "--disable-gpu",
                         f"--user-data-dir={os.path.join(cls.lab.folder, 'chromium')}"):
            options.add_argument(argument)
        # The lab page keeps its event stream open, so a page never finishes loading: poll instead.
        options.page_load_strategy = "none"
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        try:
            cls.browser = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        except Exception:
            cls.lab.stop()
            raise
        cls.browser.set_window_size(*SCREEN_SIZES["desktop"])
        topic = f"cyclora/v1/{PC}"
        cls.lab.publish(f"{topic}/online", {"v": 1, "pc": PC, "online": True, "name": PC_NAME,
                                            "version": "1.6.0", "time_zone": "Europe/Madrid"}, retain=True)
        cls.started = time.time() - STATE_COUNT * 30
        cls.lab.publish(f"{topic}/runs/{RUN}", run_summary(cls.started, "running"), retain=True)
        cls.lab.publish(f"{topic}/runs/{RUN}/states", run_states(cls.started))
        cls.lab.publish(f"{topic}/runs/{RUN}", run_summary(cls.started, "complete", cls.started + STATE_COUNT * 30),
                        retain=True)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.lab.stop()

    def run(self, result=None):
        failed_before = len(result.failures) + len(result.errors) if result is not None else 0
        outcome = super().run(result)
        if result is not None and len(result.failures) + len(result.errors) > failed_before:
            sys.stderr.write(self.lab.logs())
        return outcome

    def computed(self, selector, property_name):
        return self.script(f"return getComputedStyle(document.querySelector({json.dumps(selector)}))"
                           f".getPropertyValue({json.dumps(property_name)})")

    def script(self, text):
        return self.browser.execute_script(text)

    def console_errors(self):
        return [entry for entry in self.browser.get_log("browser") if entry["level"] == "SEVERE"]

    def open(self, path):
        self.browser.get_log("browser")
        self.browser.get(self.lab.address(path))

    def test_1_lab_page_follows_the_machine(self):
        topic = f"cyclora/v1/{PC}/machines/{MACHINE}/state"
        self.lab.publish(topic, machine_state("RUNNING", 2, 7, 900), retain=True)
        self.open("/")
        title = wait_until("the machine's card", lambda: self.browser.find_elements("css selector", ".card h3"))
        self.assertEqual(wait_until("its name", lambda: title[0].text), MACHINE_NAME)
        self.assertEqual(self.browser.find_element("css selector", ".card .protocol").text, PROTOCOL_NAME)
        self.assertEqual(self.script("return document.querySelector('section.pc h2').firstChild.textContent"), PC_NAME)
        self.assertEqual(self.script("return document.querySelectorAll('#lab b, #lab img, #lab i, #lab script').length"), 0)
        self.assertIsNone(self.script("return window.__injected"))
        self.assertEqual(self.browser.find_element("css selector", ".card .status").text, "RUNNING")

        # A mark the page keeps only as long as it is not loaded again.
        self.script("window.__sameLoad = true")
        self.lab.publish(topic, machine_state("PAUSED", 3, 8, 960), retain=True)
        wait_until("the paused status", lambda: self.browser.find_element("css selector", ".card .status").text == "PAUSED")
        self.assertTrue(self.script("return window.__sameLoad === true"))

        self.lab.publish(topic, machine_state("RUNNING", 3, 8, 990, FAULT, "The lid is too hot."), retain=True)
        fault = wait_until("the fault", lambda: self.browser.find_elements("css selector", ".card.fault .faulttext"))
        self.assertEqual(fault[0].text, "The lid is too hot.")
        self.assertEqual(self.computed(".card.fault .faulttext", "color"), FAULT_RED)
        self.assertEqual(self.computed(".card.fault", "border-top-color"), FAULT_RED)
        self.assertTrue(self.script("return window.__sameLoad === true"))
        self.assertEqual(self.browser.find_element("css selector", "header a[href='/runs']").text, "Runs")
        self.assertEqual(self.console_errors(), [])

    def test_2_runs_page_lists_the_run(self):
        wait_until("the run's states in the database",
                   lambda: (self.lab.api(f"/api/v1/runs/{RUN}") or {}).get("stored_states") == STATE_COUNT)
        self.open("/runs")
        rows = wait_until("the run's row", lambda: self.browser.find_elements("css selector", "#runs tbody tr"))
        self.assertEqual(len(rows), 1)
        cells = [cell.text for cell in rows[0].find_elements("css selector", "td")]
        self.assertEqual(cells[1:4], [MACHINE_NAME, PROTOCOL_NAME, "complete"])
        self.assertEqual(cells[4], "1:00:00")
        self.assertEqual(cells[5], PC_NAME)
        self.assertEqual(self.script("return document.querySelectorAll('#runs b, #runs img, #runs i').length"), 0)
        link = rows[0].find_element("css selector", "a").get_attribute("href")
        self.assertEqual(link, self.lab.address(f"/runs/{RUN}?pc={PC}"))
        self.assertEqual(self.browser.find_element("id", "summary").text, "1 run, newest first")

        # A filter that matches nothing leaves the list empty and says so.
        self.open("/runs?outcome=stopped")
        wait_until("the empty answer", lambda: self.browser.find_element("id", "summary").text == "No run matches.")
        self.assertEqual(self.browser.find_element("name", "outcome").get_attribute("value"), "stopped")
        self.assertEqual(self.console_errors(), [])

    def test_3_run_page_plots_the_run(self):
        wait_until("the run's states in the database",
                   lambda: (self.lab.api(f"/api/v1/runs/{RUN}") or {}).get("stored_states") == STATE_COUNT)
        self.open(f"/runs/{RUN}?pc={PC}")
        datasets = wait_until("the plot", lambda: self.script(
            "const chart = window.Chart && Chart.getChart(document.getElementById('plot'));"
            "return chart ? chart.data.datasets.map(set => [set.label, set.data.length]) : null;"))
        self.assertEqual(datasets, [["Block", STATE_COUNT], ["Lid", STATE_COUNT], ["Probe", STATE_COUNT]])
        self.assertEqual(self.script("return Chart.getChart(document.getElementById('plot')).options.scales.x.type"),
                         "linear")
        ticks = self.script("return Chart.getChart(document.getElementById('plot')).scales.x.ticks.map(t => t.label)")
        self.assertTrue(ticks and all(len(label.split(":")) == 3 for label in ticks), ticks)
        faults = self.browser.find_elements("css selector", "#faults li")
        self.assertEqual([fault.text for fault in faults], ["High lid temperature at 0:40:00"])
        facts = self.browser.find_element("id", "facts").text
        self.assertIn(MACHINE_NAME, facts)
        self.assertIn(PROTOCOL_NAME, facts)
        self.assertIn(PC_NAME, facts)
        self.assertEqual(self.script("return document.querySelectorAll('main b, main img, main i').length"), 0)
        self.assertIsNone(self.script("return window.__injected"))
        downloads = {link.text: link.get_attribute("href")
                     for link in self.browser.find_elements("css selector", "#downloads a")}
        self.assertEqual(downloads["Protocol (library file)"], self.lab.address(f"/runs/{RUN}/protocol?pc={PC}"))
        with urllib.request.urlopen(downloads["Data (CSV, as the desktop's Save Data)"], timeout=10) as reply:
            lines = reply.read().decode().split("\r\n")
        self.assertEqual(lines[0], "system_time(secs),time(secs),block_temp(C),lid_temp(C),probe1_temp(C)")
        self.assertEqual(len([line for line in lines[1:] if line]), STATE_COUNT)
        self.assertEqual(self.console_errors(), [])

    def test_4_unknown_run_says_so(self):
        self.open("/runs/no-such-run")
        heading = wait_until("the page", lambda: self.browser.find_elements("css selector", "main h2"))
        self.assertEqual(heading[0].text, "No such run")
        with self.assertRaises(urllib.error.HTTPError) as answer:
            urllib.request.urlopen(self.lab.address("/runs/no-such-run"), timeout=10)
        self.assertEqual(answer.exception.code, 404)

    def test_5_screenshots(self):
        if not ARGUMENTS.screenshots:
            self.skipTest("no --screenshots folder given")
        os.makedirs(ARGUMENTS.screenshots, exist_ok=True)
        pages = {"lab": ("/", ".card"), "runs": ("/runs", "#runs tbody tr"),
                 "run": (f"/runs/{RUN}?pc={PC}", "#faults li")}
        for size_name, size in SCREEN_SIZES.items():
            self.browser.set_window_size(*size)
            for page_name, (path, ready) in pages.items():
                self.open(path)
                wait_until(f"{page_name} to show", lambda: self.browser.find_elements("css selector", ready))
                time.sleep(1)
                self.browser.save_screenshot(os.path.join(ARGUMENTS.screenshots, f"web-{page_name}-{size_name}.png"))
            # The plot lies below the fold of a phone.
            self.open(pages["run"][0])
            wait_until("the plot", lambda: self.browser.find_elements("css selector", "#faults li"))
            self.script("document.querySelector('.plot').scrollIntoView()")
            time.sleep(1)
            self.browser.save_screenshot(os.path.join(ARGUMENTS.screenshots, f"web-run-plot-{size_name}.png"))

    def test_6_open_run_grows_without_a_reload(self):
        topic = f"cyclora/v1/{PC}/runs/{OPEN_RUN}"
        started = time.time() - 600
        self.lab.publish(topic, run_summary(started, "running", run=OPEN_RUN, state_count=10), retain=True)
        self.lab.publish(topic + "/states", run_states(started, OPEN_RUN, range(10)))
        wait_until("the open run's states in the database",
                   lambda: (self.lab.api(f"/api/v1/runs/{OPEN_RUN}") or {}).get("stored_states") == 10)
        self.open(f"/runs/{OPEN_RUN}?pc={PC}")
        plotted = ("const chart = window.Chart && Chart.getChart(document.getElementById('plot'));"
                   "return chart ? chart.data.datasets.map(set => set.data.length) : null;")
        self.assertEqual(wait_until("the plot", lambda: self.script(plotted)), [10, 10, 10])
        self.script("window.__sameLoad = true")
        self.lab.publish(topic + "/states", run_states(started, OPEN_RUN, range(10, 25)))
        self.lab.publish(topic, run_summary(started, "running", run=OPEN_RUN, state_count=25), retain=True)
        wait_until("the plot to grow", lambda: self.script(plotted) == [25, 25, 25])
        self.assertTrue(self.script("return window.__sameLoad === true"))
        self.assertIn("25 of 25", self.browser.find_element("id", "facts").text)
        self.assertEqual(self.console_errors(), [])


def main():
    global ARGUMENTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--lab", required=True, help="the cyclora-lab program to test")
    parser.add_argument("--screenshots", help="a folder to save the pages' screenshots in")
    ARGUMENTS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)


if __name__ == "__main__":
    main()
