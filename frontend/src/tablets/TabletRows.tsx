import { Check, CirclePause, CirclePlay, PenLine, Trash2, Unlink, X } from 'lucide-react';
import { RowActions } from '../shared/RowActions';
import { bodyCellClass, bodyCellWith, bodyRowClass, inputClass } from '../shared/styles';
import { RoomSelect } from '../shared/RoomSelect';
import type { RowEdit } from './rowEdit';
import { isBound, roomIdText, type Tablet } from './tabletForm';
import type { tabletChanges, useTabletEditing } from './useTabletEditing';

const unboundClass = 'text-gray-500';

function RoomCells({ tablet }: { tablet: Tablet }) {
  if (!isBound(tablet)) {
    return (
      <>
        <td className={bodyCellWith(unboundClass)}>未绑定</td>
        <td className={bodyCellWith(unboundClass)}>未绑定</td>
      </>
    );
  }
  return (
    <>
      <td className={`${bodyCellWith('text-blue-300')} font-mono`}>{tablet.roomId}</td>
      <td className={bodyCellWith('text-blue-300')}>{tablet.roomName || `房间#${tablet.roomId}`}</td>
    </>
  );
}

function StatusCell({ tablet }: { tablet: Tablet }) {
  return (
    <td className={bodyCellClass}>
      {tablet.isActive ? (
        <span className="text-emerald-300">已启用</span>
      ) : (
        <span className={unboundClass}>已停用</span>
      )}
    </td>
  );
}

export interface TabletRowProps {
  tablet: Tablet;
  editing: ReturnType<typeof useTabletEditing>;
  changes: ReturnType<typeof tabletChanges>;
  submitting: boolean;
}

/** A tablet on view. "编辑" stays usable while a change is sent: it only opens the row's input. */
function TabletViewRow({ tablet, editing, changes, submitting }: TabletRowProps) {
  const { update, remove } = changes;
  return (
    <tr className={`${bodyRowClass} group`}>
      <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{tablet.id}</td>
      <td className={`${bodyCellWith('text-white')} font-medium`}>{tablet.remark || '-'}</td>
      <RoomCells tablet={tablet} />
      <StatusCell tablet={tablet} />
      <RowActions
        actions={[
          { label: '编辑', icon: PenLine, variant: 'info', onClick: () => editing.openEdit(tablet) },
          isBound(tablet) && {
            label: '解绑房间',
            icon: Unlink,
            variant: 'warning',
            disabled: submitting,
            onClick: () => update(tablet, { roomId: null }),
          },
          tablet.isActive
            ? {
                label: '停用平板',
                icon: CirclePause,
                variant: 'warning',
                disabled: submitting,
                onClick: () => update(tablet, { isActive: false }),
              }
            : {
                label: '启用平板',
                icon: CirclePlay,
                variant: 'success',
                disabled: submitting,
                onClick: () => update(tablet, { isActive: true }),
              },
          { label: '删除', icon: Trash2, variant: 'danger', disabled: submitting, onClick: () => void remove(tablet) },
        ]}
      />
    </tr>
  );
}

/** The room name shown beside the picker: the tablet's own room, the room picked, or none. */
function PickedRoomName({ tablet, edit }: { tablet: Tablet; edit: RowEdit }) {
  const { roomId } = edit.form;
  const current = roomIdText(tablet);
  if (roomId !== '' && roomId === current && tablet.roomName) {
    return <span className="text-blue-300">{tablet.roomName}</span>;
  }
  if (roomId !== '' && roomId !== current) {
    return <span className="text-blue-300">{edit.pickedRoomName || `房间#${roomId}`}</span>;
  }
  return <span className={unboundClass}>不绑定</span>;
}

/** The tablet edited in place: its remark and its room. */
function TabletEditRow({ tablet, editing, submitting }: TabletRowProps) {
  const { edit, setEdit, saveEdit, endEdit } = editing;
  const knownLabel = edit.form.roomId === roomIdText(tablet) ? (tablet.roomName ?? '') : '';
  return (
    <tr className={bodyRowClass}>
      <td className={`${bodyCellWith('text-gray-500')} font-mono`}>{tablet.id}</td>
      <td className={bodyCellClass}>
        <input
          aria-label="备注"
          className={`${inputClass} max-w-xs py-2`}
          value={edit.form.remark}
          onChange={(event) => {
            const remark = event.target.value;
            setEdit((current) => ({ ...current, form: { ...current.form, remark } }));
          }}
        />
      </td>
      <td className={`${bodyCellClass} min-w-56`}>
        <RoomSelect
          value={edit.form.roomId}
          selectedLabel={knownLabel}
          onChange={(id, room) =>
            setEdit((current) => ({
              ...current,
              form: { ...current.form, roomId: id },
              pickedRoomName: room?.name ?? '',
            }))
          }
        />
      </td>
      <td className={bodyCellClass}>
        <PickedRoomName tablet={tablet} edit={edit} />
      </td>
      <StatusCell tablet={tablet} />
      <RowActions
        dimmed={false}
        actions={[
          { label: '保存', icon: Check, variant: 'success', disabled: submitting, onClick: () => saveEdit(tablet) },
          { label: '取消', icon: X, variant: 'neutral', disabled: submitting, onClick: endEdit },
        ]}
      />
    </tr>
  );
}

/** A tablet's row: edited in place when it is the row being edited, on view otherwise. */
export function TabletRow(props: TabletRowProps) {
  return props.tablet.id === props.editing.edit.id ? <TabletEditRow {...props} /> : <TabletViewRow {...props} />;
}
