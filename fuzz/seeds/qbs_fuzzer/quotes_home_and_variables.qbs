  QBXCONV 'a b.cfg' ~/x.svf $HOME/../out.qbx -el -eb -iunk -ftlr -ipdr
