/usr/bin/qbxconv a.cfg
