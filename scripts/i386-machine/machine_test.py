#!/usr/bin/env python3
"""The emulated machine's oops watcher decides from one kernel record whether
the machine failed: the kernel's own line shapes, as /dev/kmsg gives them."""
import os
import sys
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import machine  # noqa: E402


class KernelFailure(unittest.TestCase):
    def test_records(self):
        cases = [
            # (record, the failure it tells, or None)
            ("4,612,48201234,-;Oops: 0000 [#1] PREEMPT SMP", "Oops: 0000 [#1] PREEMPT SMP"),
            ("1,800,48201200,-;BUG: kernel NULL pointer dereference, address: 00000004\n"
             " SUBSYSTEM=cpu\n DEVICE=+cpu:0\n",
             "BUG: kernel NULL pointer dereference, address: 00000004"),
            ("1,801,48201201,-;BUG: unable to handle page fault for address: f8a0c000",
             "BUG: unable to handle page fault for address: f8a0c000"),
            ("0,802,48201202,-;kernel BUG at mm/mmap.c:3234!", "kernel BUG at mm/mmap.c:3234!"),
            ("4,803,48201203,-;general protection fault, probably for non-canonical address "
             "0xdead000000000100: 0000 [#1] PREEMPT SMP",
             "general protection fault, probably for non-canonical address 0xdead000000000100: "
             "0000 [#1] PREEMPT SMP"),
            # Warnings of a loaded host: the machine goes on.
            ("0,900,61000000,-;watchdog: BUG: soft lockup - CPU#0 stuck for 22s! [wine:1234]", None),
            ("3,901,62000000,-;BUG: workqueue lockup - pool cpus=0 node=0 flags=0x0 nice=0 "
             "stuck for 31s!", None),
            ("3,902,63000000,-;rcu: INFO: rcu_sched self-detected stall on CPU", None),
            ("4,903,64000000,-;hrtimer: interrupt took 4301234 ns", None),
            # The lines that follow an oops's first say nothing new.
            ("1,804,48201204,-;#PF: supervisor read access in kernel mode", None),
            ("4,805,48201205,-;EIP: __mmap_region+0x1c/0x5a0", None),
            # An oops's word inside another message is not an oops.
            ("6,906,65000000,-;wine: Oops: nothing here", None),
        ]
        for record, failure in cases:
            with self.subTest(record=record):
                self.assertEqual(machine.kernel_failure(record), failure)


if __name__ == "__main__":
    unittest.main()
