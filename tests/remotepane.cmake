# The remote pane: how its entries, caption and tooltips read, what an upload says about a
# folder whose list is missing, and the program's notes within the log's line limit.
quillfold_test(tst_remotepane TIER widget SOURCES widget/tst_remotepane.cpp
  LIBS quillfold_ui quillfold_testsupport)
# The remote list: sorting by its column headers, and the refusal of every action on an
# entry whose name no script line can address.
quillfold_test(tst_remotelist TIER widget SOURCES widget/tst_remotelist.cpp
  LIBS quillfold_ui quillfold_testsupport)
